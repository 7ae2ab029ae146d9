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
// One controller per run, held by the scene. Main thread only.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "Library/tunnel/TunnelStatus.h"
#include "MacLibrary/StatusItem.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kelvra {

class CommandClient;
class ZovavuStandaloneCommandClient;
class ExtensionEnvironments;
class ExtensionProfile;

class StatusBarController : public QObject, public StatusItem {
    Q_OBJECT

public:
    // What the controller asks of the rest of the program; standard() binds it to the scene.
    struct Environment {
        // The tray's icon height in points (T); empty: the setting's 22.
        std::function<qreal()> thickness;
        // Makes the program regular and brings the main window up ("Open", "Regions…", a
        // connect without a ready profile).
        std::function<void()> openApp;
        // Ends the program ("Quit" always does).
        std::function<void()> quit;
        // The failure alert: "Error", the description, "Ok".
        std::function<void(const QString& description)> presentError;
        // Whether the system has a tray to show the item in; empty: ask Qt.
        std::function<bool()> trayAvailable;
        // The region line's region.
        std::function<std::optional<KelvraRegionItem>()> selectedRegion;
        // Whether the switch may connect now: a ready profile (after a refresh of the regions
        // when there is none) and the VPN disclosure accepted.
        std::function<QCoro::Task<bool>()> prepareConnect;
        // Connects with the shell's connect preparation; throws its error.
        std::function<QCoro::Task<void>()> connect;
        // Stops the tunnel of the environments' profile; throws its error.
        std::function<QCoro::Task<void>(ExtensionProfile&)> stop;
        // The tray itself; false for tests that draw and drive the menu without one.
        bool useSystemTray = true;

        // The program's own: the scene's window and end, the region manager, the alert.
        static Environment standard();
    };

    static constexpr qreal defaultThickness = 22;

    StatusBarController(ExtensionEnvironments& environments, Environment environment, QObject* parent = nullptr);
    ~StatusBarController() override;

    // StatusItem
    void show() override;
    void hide() override;
    void setSpeedMode(int mode) override;
    void restartStatusStream() override;
    bool isVisible() const override;
    void showMessage(const QString& title, const QString& body) override;

    void setVisible(bool visible);
    void applyStatus(const std::optional<ZovavuStatusMessage>& message);
    void setHighlighted(bool highlighted);

    // What the tests and the tray read.
    bool isShown() const { return m_shown; }
    bool isIconOnlyMode() const { return m_iconOnly; }
    MenuBarExtraSpeedMode speedMode() const { return m_speedMode; }
    std::optional<QString> statusItemTitle() const { return m_title; }
    bool isHighlighted() const { return m_highlighted; }
    QImage buttonImage() const { return m_buttonImage; }
    QSize itemSize() const { return m_itemSize; }
    QMenu* menu() const { return m_menu.get(); }
    CommandClient* privateClient() const { return m_commandClient; }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    bool isURLTestingAll() const { return m_urlTestingAll; }
    QSet<QString> urlTestingGroups() const { return m_urlTestingGroups; }

    // The speed text of a message in a mode; empty when none is shown.
    static QString speedText(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message);
    // The connect switch for a tunnel status: enabled, on.
    static std::pair<bool, bool> switchState(TunnelStatus status);
    // The delay mark of an outbound: none for 0, green below 800 ms, yellow below 1500,
    // orange from there on.
    static std::optional<QColor> delayColor(qint32 delayMilliseconds);
    // A title made of outside text (tags, names) for a menu: tabs become spaces, "&" stays
    // an ampersand.
    static QString menuTitle(const QString& text);

    // The menu's pieces, also for the tests.
    QCoro::Task<void> reloadProfilesMenu();
    void applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups);
    void updateGroupsAvailability();
    void urlTestAllGroups();
    void urlTestGroup(const QString& tag);
    QCoro::Task<void> toggleConnection(bool on);
    void menuWillOpen();
    void menuDidClose();

Q_SIGNALS:
    // A run of one of the asynchronous commands ended (tests wait on it).
    void commandFinished();

private:
    bool active() const;
    qreal thickness() const;
    std::optional<QSizeF> iconSize() const;
    QColor drawingColor(bool highlighted) const;
    QImage makeIconImage(bool highlighted) const;
    QImage makeTextImage(const QString& text, bool highlighted, bool oneLine);
    void setButtonImage(const QImage& image, QSize itemSize);
    void buildMenu();
    void applyProfile();
    void observeProfileStatus(ExtensionProfile* profile);
    void applySwitch();
    void selectProfile(qint64 id);
    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    void closeAllConnections();
    // Runs one engine command; its failure ends in the alert.
    void runEngineCommand(std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command);
    void rebuildGroupsMenu(const QList<ZovavuOutboundGroup>& groups);
    bool updateGroupsMenuInPlace(const QList<ZovavuOutboundGroup>& groups);
    void layOutOutboundTitles(const ZovavuOutboundGroup& group);
    void refreshURLTestStates();
    void presentError(const QString& description);

    ExtensionEnvironments& m_environments;
    Environment m_environment;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_shown = false;
    std::optional<QIcon> m_menuIcon;
    bool m_iconOnly = true;
    QPointer<CommandClient> m_commandClient;
    QMetaObject::Connection m_statusConnection;
    // The current extension profile's status.
    QMetaObject::Connection m_statusSubscription;
    MenuBarExtraSpeedMode m_speedMode = MenuBarExtraSpeedMode::twoLines;
    std::optional<QString> m_title;
    bool m_highlighted = false;
    std::optional<QSize> m_textModeSize;
    QImage m_buttonImage;
    QSize m_itemSize;

    std::unique_ptr<QMenu> m_menu;
    QPointer<QAction> m_headerTitle;
    QPointer<QAction> m_connectSwitch;
    QPointer<QAction> m_groupsItem;
    QPointer<QAction> m_profilesItem;
    QPointer<QAction> m_currentRegionItem;
    QPointer<QAction> m_urlTestAllItem;
    QHash<QString, QPointer<QAction>> m_urlTestGroupItems;
    QHash<QString, QPointer<QAction>> m_groupMenuItems;
    QHash<QString, QHash<QString, QPointer<QAction>>> m_groupOutboundItems;
    QStringList m_groupOrder;
    QHash<QString, QStringList> m_outboundOrderByGroup;
    QList<ZovavuOutboundGroup> m_currentGroups;
    bool m_urlTestingAll = false;
    QSet<QString> m_urlTestingGroups;
    // A connect or stop the switch started is running; the switch waits for it.
    bool m_switchBusy = false;
    // Only the latest profile-menu reload fills the submenu.
    quint64 m_profilesReload = 0;
};

} // namespace kelvra
