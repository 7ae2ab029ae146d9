#pragma once
// The engine window's content: the sidebar of pages beside a detail column whose navigation
// stack has the selected page at its root, a toolbar (remote engines, start and stop or the
// remote engine's uptime and disconnect, "Dashboard Items" on the dashboard), the model's
// alerts and the global checks. Requests to open the settings, or one settings page, land on
// the settings page; a link or file opened with the program goes to the model. In screenshot
// mode (KELVRA_SCREENSHOT_MODE=1) the window takes a fixed size and the page SCREENSHOT_PAGE
// names. Main thread.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/engine/SettingsPage.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/storage/RemoteServer.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QToolBar;
class QToolButton;

namespace kelvra {

class EngineNotifications;
class EngineWindowPages;
class ExtensionEnvironments;
class GlobalChecksModifier;
class MainViewModel;
class SidebarView;

class MainView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 150;
    static constexpr int detailWidth = 650;
    static constexpr int minimumHeight = 500;
    static constexpr double screenshotDefaultPixelHeight = 1000.0;

    // `pages`: the builder of the pages from other areas; it outlives the window.
    MainView(ExtensionEnvironments& environments, EngineNotifications& notifications, EngineWindowPages& pages, QWidget* parent = nullptr);
    ~MainView() override;

    MainViewModel& model() const { return *m_model; }
    SidebarView& sidebar() const { return *m_sidebar; }
    GlobalChecksModifier& globalChecks() const { return *m_globalChecks; }
    // The detail column's stack of the selected page, made anew at every selection.
    NavigationStackCompat* detail() const { return m_detail; }
    QToolBar* toolbar() const { return m_toolbar; }
    PlatformSheet* cardManagementSheet() const { return m_cardSheet; }
    int cardConfigurationVersion() const { return m_cardConfigurationVersion; }
    QVariantList settingsNavigationPath() const { return m_settingsPath; }
    std::optional<NavigationPage> pendingScreenshotSelection() const { return m_pendingScreenshotSelection; }
    QList<RemoteServer> remoteServers() const;

    // A link or file the program was asked to open (as a URL text).
    void handleURL(const QString& url);
    void showCardManagement();

    // The window height in points for screenshots, from SCREENSHOT_WINDOW_PIXEL_HEIGHT
    // (pixels) or SCREENSHOT_WINDOW_HEIGHT (points), else 1000 pixels; `scale` is the
    // screen's device pixel ratio (at least 1).
    static double screenshotWindowHeight(qreal scale, const std::optional<QString>& pixelHeight, const std::optional<QString>& height);

Q_SIGNALS:
    void cardConfigurationVersionChanged();
    void settingsNavigationPathChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EngineWindowContext pageContext();
    void later(std::function<void()> work);
    void showPage();
    void selectionChanged(NavigationPage page);
    void openSettingsPage(SettingsPage page);
    void setSettingsPath(QVariantList path);
    void rebuildToolbar();
    void configureScreenshotWindow();

    ExtensionEnvironments& m_environments;
    EngineNotifications& m_notifications;
    EngineWindowPages& m_pages;
    MainViewModel* m_model;
    EngineWindowContext m_context;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_detailColumn = nullptr;
    QPointer<NavigationStackCompat> m_detail;
    NavigationPage m_detailPage = NavigationPage::dashboard;
    QToolBar* m_toolbar = nullptr;
    GlobalChecksModifier* m_globalChecks = nullptr;
    QPointer<PlatformSheet> m_cardSheet;
    int m_cardConfigurationVersion = 0;
    QVariantList m_settingsPath;
    std::optional<SettingsPage> m_pendingSettingsPage;
    bool m_applyingPath = false;
    bool m_didConfigureScreenshotWindow = false;
    std::optional<NavigationPage> m_pendingScreenshotSelection;
    quint64 m_remoteLoad = 0;
};

} // namespace kelvra
