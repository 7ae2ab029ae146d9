#pragma once
// The privacy-policy screen: the version and the policy's sections, each a heading over
// its full text.

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraLegalSection.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraPrivacyPolicyView : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalInset = 24;
    static constexpr int verticalInset = 16;
    static constexpr int spacing = 20;
    static constexpr int sectionSpacing = 8;

    KelvraPrivacyPolicyView(const KelvraStrings& strings, const QList<KelvraLegalSection>& sections,
                            std::function<void()> onBack, QWidget* parent = nullptr);

    // "App version v1.24.0" in the strings' language.
    static QString versionLine(const KelvraStrings& strings);
};

} // namespace kelvra
