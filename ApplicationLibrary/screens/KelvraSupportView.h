#pragma once
// The support screen: the way to the diagnostic report, a line inviting questions, and the
// support address as a mail link (left out when the address setting is not one mailbox).
// It keeps no state.

#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraSupportView : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalInset = 24;
    static constexpr int verticalInset = 16;
    static constexpr int spacing = 16;
    static constexpr int blockHorizontalInset = 16;
    static constexpr int blockVerticalInset = 14;

    KelvraSupportView(const KelvraStrings& strings, std::function<void()> onBack, std::function<void()> onDiagnosticsTap,
                      QWidget* parent = nullptr);

private:
    QWidget* buildDiagnosticsBlock(const KelvraSupportStrings& strings, std::function<void()> onDiagnosticsTap);
    QWidget* buildContactBlock(const KelvraSupportStrings& strings);
};

} // namespace kelvra
