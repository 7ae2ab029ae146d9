#pragma once
// The home screen: the splash until the start-up has settled, then the main column (top
// bar, status card and connect button, traffic panel, the last connect error and the
// data-plane banner), scrolling only when the window is shorter than the column. It owns its
// view model, lays the menu drawer over itself while the model asks for it and presents the
// sheets from the model's flags.

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/home/KelvraHomeSheet.h"
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class KelvraAppBackground;
class KelvraAppUpdateStore;
class KelvraConnectButton;
class KelvraConnectionStatusCard;
class KelvraDataPlaneIssueBanner;
class KelvraHomeSheets;
class KelvraHomeViewModel;
class KelvraScrollArea;
class KelvraSplashView;
class KelvraTextLabel;
class KelvraTopBar;
class KelvraTrafficPanel;

class KelvraHomeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnMaximumWidth = 1080;
    static constexpr int statusRowMaximumWidth = 850;
    static constexpr int statusCardMaximumWidth = 500;
    static constexpr int trafficMaximumWidth = 760;
    static constexpr int statusRowSpacing = 56;

    explicit KelvraHomeView(KelvraHomeEnvironment environment, QWidget* parent = nullptr);
    // Loads the faces the home's texts are set in, as their first text would: finding each
    // face keeps the font configuration busy a while, which a program's start spends while it
    // waits for the keyring.
    static void prepareTextFaces();
    ~KelvraHomeView() override;

    KelvraHomeViewModel& model() const { return *m_model; }

    KelvraSplashView* splash() const { return m_splash; }
    // The main column's parts, built first when asked for (see ensureMainColumn).
    QWidget* mainColumn() { return ensureMainColumn(), m_column; }
    KelvraScrollArea* scrollArea() { return ensureMainColumn(), m_scroll; }
    KelvraTopBar* topBar() { return ensureMainColumn(), m_topBar; }
    KelvraConnectionStatusCard* statusCard() { return ensureMainColumn(), m_card; }
    KelvraConnectButton* connectButton() { return ensureMainColumn(), m_button; }
    KelvraTrafficPanel* trafficPanel() { return ensureMainColumn(), m_traffic; }
    KelvraTextLabel* connectErrorLabel() { return ensureMainColumn(), m_error; }
    KelvraDataPlaneIssueBanner* issueBanner() { return ensureMainColumn(), m_banner; }
    bool hasMainColumn() const { return m_column != nullptr; }
    // Behind the splash the main column is built and measured while the regions are measured,
    // the start-up's longest wait, when the main thread only waits for the probe: neither the
    // splash's first frame nor the answers that end the wait queue behind it. At the latest
    // it is built when it shows or one of its parts is asked for.
    void ensureMainColumn();
    // The VPN disclosure while it shows.
    QDialog* disclosureSheet() const;
    KelvraHomeSheets& sheets() const { return *m_sheets; }
    // The menu drawer while it shows.
    KelvraMenuDrawerOverlay* menuDrawer() const { return m_drawer; }
    KelvraAppUpdateStore& appUpdates() const { return *m_appUpdates; }

Q_SIGNALS:
    void mainColumnBuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildColumn();
    QWidget* buildConnectionSection();
    void refresh();
    void followLanguageDirection();
    void refreshTexts();
    void showMenuDrawer(bool shown);

    KelvraHomeViewModel* m_model;
    KelvraAppBackground* m_background = nullptr;
    QStackedLayout* m_stack = nullptr;
    KelvraSplashView* m_splash = nullptr;
    KelvraScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    KelvraTopBar* m_topBar = nullptr;
    KelvraConnectionStatusCard* m_card = nullptr;
    KelvraConnectButton* m_button = nullptr;
    KelvraTrafficPanel* m_traffic = nullptr;
    QWidget* m_errorHolder = nullptr;
    KelvraTextLabel* m_error = nullptr;
    KelvraDataPlaneIssueBanner* m_banner = nullptr;
    KelvraAppUpdateStore* m_appUpdates = nullptr;
    KelvraHomeSheets* m_sheets = nullptr;
    QPointer<KelvraMenuDrawerOverlay> m_drawer;
    QMetaObject::Connection m_buildWhileMeasuring;
};

} // namespace kelvra
