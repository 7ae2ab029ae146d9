#pragma once
// The about screen: the wordmark, the version with its build, the company, the product's
// one-line description, the support address (as text) and the way to the licences.

#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraAboutView : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 24;
    static constexpr int spacing = 16;
    static constexpr int extraSpace = 8;
    static constexpr qreal wordmarkSize = 32;

    KelvraAboutView(const KelvraStrings& strings, std::function<void()> onBack, std::function<void()> onLicensesTap,
                    QWidget* parent = nullptr);

    // "App version 1.24.0 (429)" in the strings' language.
    static QString versionLine(const KelvraStrings& strings);
};

} // namespace kelvra
