/*
 * Declares a widget that leaves its state to a view model and keeps pointers only to that model
 * and to the two parts it updates. Its show and hide events drive the model's ticks, so the owner
 * has no start or stop call to make.
 */
#pragma once
// The diagnostics screen: Copy and Clear, and the whole diagnostic report in monospaced
// text, kept current once a second while the screen is shown.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraSystemInfo.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAccountStore;
class KelvraCompactSecondaryButton;
class KelvraDiagnosticsState;
class KelvraDiagnosticsViewModel;
class KelvraRegionManager;
class KelvraTextLabel;

class KelvraDiagnosticsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int buttonSpacing = 12;
    static constexpr int horizontalInset = 24;
    static constexpr int reportInset = 12;

    // The model keeps `diagnostics` by reference, so it must outlive this widget. An empty
    // `tickScheduler` selects a Qt timer.
    KelvraDiagnosticsView(const KelvraStrings& strings, KelvraLanguage language, KelvraAccountStore& accountStore,
                          KelvraRegionManager& regionManager, KelvraDiagnosticsState& diagnostics,
                          std::optional<TunnelStatus> vpnStatus, std::function<void()> onBack,
                          QWidget* parent = nullptr, KelvraDelayScheduler tickScheduler = {},
                          KelvraSystemInfo::Machine machine = KelvraSystemInfo::Machine::current());

    // Later changes of the tunnel's status go through this model's setVpnStatus(), since the
    // widget itself takes the status only at construction.
    KelvraDiagnosticsViewModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    KelvraDiagnosticsViewModel* m_model;
    KelvraCompactSecondaryButton* m_clear;
    KelvraTextLabel* m_report;
};

} // namespace kelvra
