#pragma once
// The program's tray item: the menu icon and, while the tunnel carries traffic and the user
// chose a speed mode, the speed beside it, drawn into the button image; its menu holds the
// connect switch, the engine's outbound groups, the engine profiles, the selected region and
// the ways back to the window and out of the program.
//
// The menu travels to the tray over DBusMenu, which shows no custom widgets: the header is a
// disabled "Kelvra" title and a checkable connect action, and each "URLTest" row is an
// action. Triggering any action closes the menu.
//
// A front over its parts: the button image (StatusBarButton), the speed stream
// (StatusBarSpeedStream), the flows (StatusBarViewModel) and the groups and profiles
// submenus. One controller per run, held by the scene. Main thread only.

#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "MacLibrary/StatusBarButton.h"
#include "MacLibrary/StatusBarEnvironment.h"
#include "MacLibrary/StatusItem.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class StatusBarGroupsMenu;
class StatusBarProfilesMenu;
class StatusBarSpeedStream;
class StatusBarViewModel;

class StatusBarController : public QObject, public StatusItem {
    Q_OBJECT

public:
    using Environment = StatusBarEnvironment;

    static constexpr qreal defaultThickness = 22;

    StatusBarController(ExtensionEnvironments& environments, Environment environment, QObject* parent = nullptr);
    ~StatusBarController() override;

    // StatusItem
    void show() override;
    void hide() override;
    void setSpeedMode(MenuBarExtraSpeedMode mode) override;
    void restartStatusStream() override;
    bool isVisible() const override;
    void showMessage(const QString& title, const QString& body) override;

    void setVisible(bool visible);
    void applyStatus(const std::optional<ZovavuStatusMessage>& message);
    void setHighlighted(bool highlighted);

    // What the tests and the tray read.
    StatusBarViewModel& viewModel() const { return *m_viewModel; }
    bool isShown() const { return m_shown; }
    bool isIconOnlyMode() const { return m_button.isIconOnly(); }
    MenuBarExtraSpeedMode speedMode() const;
    std::optional<QString> statusItemTitle() const { return m_button.title(); }
    bool isHighlighted() const { return m_button.isHighlighted(); }
    QImage buttonImage() const { return m_button.image(); }
    QSize itemSize() const { return m_button.itemSize(); }
    QMenu* menu() const { return m_menu.get(); }
    CommandClient* privateClient() const;
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }

    // The menu's operations, also for the tests.
    QCoro::Task<void> reloadProfilesMenu();
    void applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups);
    void urlTestAllGroups();
    void urlTestGroup(const QString& tag);
    void menuWillOpen();
    void menuDidClose();

Q_SIGNALS:
    // A run of one of the asynchronous commands ended (tests wait on it).
    void commandFinished();

private:
    qreal thickness() const;
    void buildMenu();
    void applySwitch();
    // Puts the button's image on the tray.
    void showButtonImage();

    StatusBarViewModel* m_viewModel;
    StatusBarSpeedStream* m_stream;
    StatusBarButton m_button;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_shown = false;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QAction> m_connectSwitch;
    QPointer<QAction> m_currentRegionItem;
    QPointer<StatusBarGroupsMenu> m_groupsMenu;
    QPointer<StatusBarProfilesMenu> m_profilesMenu;
};

} // namespace kelvra
