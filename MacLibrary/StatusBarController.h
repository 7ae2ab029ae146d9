#pragma once
// The program's tray item: the menu icon and, while the tunnel carries traffic and the user
// chose a speed mode, the speed beside it, drawn into the button image; its menu holds the
// connect switch, the engine's outbound groups, the engine profiles, the selected region and
// the ways back to the window and out of the program.
//
// The menu comes in two kinds (StatusBarMenuKind.h): the one the tray shows itself, sent over
// DBusMenu with plain actions, and the program's own popup that a left click opens, with the
// connect switch in its header and URL-test rows that stay open while their test runs.
//
// A front over its parts: the button image (StatusBarButton), the speed stream
// (StatusBarSpeedStream), the flows (StatusBarViewModel) and the two menus (StatusBarMenu).
// One controller per run, held by the scene. Main thread only.

#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "MacLibrary/StatusBarButton.h"
#include "MacLibrary/StatusBarEnvironment.h"
#include "MacLibrary/StatusBarMenuKind.h"
#include "MacLibrary/StatusItem.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class StatusBarMenu;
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
    // The menu the tray shows, and the program's own popup.
    QMenu* menu() const;
    QMenu* popupMenu() const;
    CommandClient* privateClient() const;
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }

    // The menu's operations, also for the tests.
    QCoro::Task<void> reloadProfilesMenu();
    void applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups);
    void urlTestAllGroups();
    void urlTestGroup(const QString& tag);
    void menuWillOpen();
    void menuDidClose();
    // What a left click on the item does: the popup, at `position` (the pointer's).
    void popUp(const QPoint& position);

Q_SIGNALS:
    // A run of one of the asynchronous commands ended (tests wait on it).
    void commandFinished();

private:
    qreal thickness() const;
    // A menu of `kind`, reporting its opening and closing.
    std::unique_ptr<StatusBarMenu> makeMenu(StatusBarMenuKind kind);
    // Puts the button's image on the tray.
    void showButtonImage();

    StatusBarViewModel* m_viewModel;
    StatusBarSpeedStream* m_stream;
    StatusBarButton m_button;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_shown = false;
    std::unique_ptr<StatusBarMenu> m_menu;
    std::unique_ptr<StatusBarMenu> m_popup;
};

} // namespace kelvra
