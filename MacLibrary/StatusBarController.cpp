/*
 * Joins a view model, a speed stream, a button and two menus to an optional system tray icon.
 * Status messages pass from the stream through applyStatus() to the button, and showButtonImage()
 * copies the result to the tray when the button reports a change. Tunnel changes restart the
 * stream, and a menu opening or closing turns the highlight on or off. m_shown gates the drawing
 * and the stream restarts: show() sets it first, and hide() clears it while tearing down the tray
 * and the menus.
 */
#include "MacLibrary/StatusBarController.h"

#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "MacLibrary/StatusBarMenu.h"
#include "MacLibrary/StatusBarSpeedStream.h"
#include "MacLibrary/StatusBarTrayIcon.h"
#include "MacLibrary/StatusBarViewModel.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kelvra {

StatusBarController::StatusBarController(ExtensionEnvironments& environments, Environment environment, QObject* parent)
    : QObject(parent)
    , m_viewModel(new StatusBarViewModel(environments, std::move(environment), this))
    , m_stream(new StatusBarSpeedStream(environments, this))
{
    // Every subscription ends with the controller (the receiver is `this` or a child).
    connect(m_viewModel, &StatusBarViewModel::tunnelChanged, this, &StatusBarController::restartStatusStream);
    // A signal connected to a signal: the view model's is passed on as the controller's own.
    connect(m_viewModel, &StatusBarViewModel::commandFinished, this, &StatusBarController::commandFinished);
    connect(m_stream, &StatusBarSpeedStream::statusChanged, this, &StatusBarController::applyStatus);
}

// hide() can still use the view model and the stream here, because the QObject base deletes these
// children only after this body and the members are gone.
StatusBarController::~StatusBarController() { hide(); }

// MARK: - Item

qreal StatusBarController::thickness() const
{
    const Environment& environment = m_viewModel->environment();
    // An unset function or a value of 0 or less falls through to the tray's height and then to
    // defaultThickness, so 0 from both gives 22.
    qreal reported = environment.thickness ? environment.thickness() : 0;
    if (reported <= 0 && m_tray) {
        // Where the tray tells where it shows the item, its height is T.
        reported = m_tray->geometry().height();
    }
    return reported > 0 ? reported : defaultThickness;
}

void StatusBarController::show()
{
    // A second call would replace the tray icon and both menus, so it returns early.
    if (m_shown) {
        return;
    }
    // Set before the rest, since restartStatusStream() at the end does nothing while it is false.
    m_shown = true;
    m_viewModel->setShown(true);
    const QIcon icon = KelvraImageAssets::menuIcon();
    m_menu = makeMenu(StatusBarMenuKind::exported);
    m_popup = makeMenu(StatusBarMenuKind::popup);
    if (m_viewModel->environment().useSystemTray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setObjectName(QStringLiteral("kelvra.tray"));
        m_tray->setToolTip(QStringLiteral("Kelvra"));
        m_tray->setContextMenu(m_menu->menu());
        // A plain click opens the menu too, as the tray item's only job is its menu.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activation reasons are ignored; a right click is served by the context menu
            // set above.
            if (reason == QSystemTrayIcon::Trigger) {
                popUp(QCursor::pos());
            }
        });
    }
    // Comes after the tray is created, because thickness() may read the tray's geometry. A null
    // icon is passed as nullopt.
    m_button.start(icon.isNull() ? std::nullopt : std::optional<QIcon>(icon), thickness());
    // The icon is set before the tray item is shown, so that it does not appear without one.
    showButtonImage();
    if (m_tray) {
        m_tray->show();
    }
    // The returned task is dropped on purpose of not waiting: a QCoro task starts at once and runs
    // on without being awaited.
    reloadProfilesMenu();
    // Has to follow m_tray->show(), because the stream is given isVisible(), which asks the tray
    // icon.
    restartStatusStream();
}

void StatusBarController::hide()
{
    // The tray goes before the menus: QSystemTrayIcon does not own its context menu and would
    // otherwise point to a deleted one. With m_shown false, a late highlight change draws nothing.
    m_tray.reset();
    m_shown = false;
    m_viewModel->setShown(false);
    m_popup.reset();
    m_menu.reset();
    m_button.clear();
    m_stream->drop();
}

void StatusBarController::setVisible(bool visible)
{
    if (visible) {
        show();
    } else {
        hide();
    }
}

bool StatusBarController::isVisible() const
{
    if (!m_shown) {
        return false;
    }
    const Environment& environment = m_viewModel->environment();
    if (!environment.useSystemTray) {
        // Without a system tray, an unset trayAvailable counts as available; with one, the line
        // below asks Qt instead.
        return !environment.trayAvailable || environment.trayAvailable();
    }
    const bool available = environment.trayAvailable ? environment.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    return available && m_tray && m_tray->isVisible();
}

void StatusBarController::showMessage(const QString& title, const QString& body)
{
    if (m_tray) {
        m_tray->showMessage(title, body, QSystemTrayIcon::NoIcon);
    }
}

MenuBarExtraSpeedMode StatusBarController::speedMode() const { return m_stream->mode(); }

CommandClient* StatusBarController::privateClient() const { return m_stream->client(); }

void StatusBarController::setSpeedMode(MenuBarExtraSpeedMode mode)
{
    // The mode is stored even while the item is hidden; the restart then waits for show().
    m_stream->setMode(mode);
    restartStatusStream();
}

void StatusBarController::restartStatusStream()
{
    if (m_shown) {
        m_stream->restart(isVisible());
    }
}

void StatusBarController::applyStatus(const std::optional<ZovavuStatusMessage>& message)
{
    // The m_shown test comes first, so a message that arrives while hidden does not touch the
    // button.
    if (m_shown && m_button.applyStatus(speedMode(), message, thickness())) {
        showButtonImage();
    }
}

void StatusBarController::setHighlighted(bool highlighted)
{
    // The button records the highlight even while hidden; only the redraw is skipped.
    if (!m_button.setHighlighted(highlighted) || !m_shown) {
        return;
    }
    m_button.redraw(speedMode(), thickness());
    showButtonImage();
}

void StatusBarController::showButtonImage()
{
    if (!m_tray) {
        return;
    }
    // The null test below looks at the button's main image alone, before trayImages() adds further
    // sizes.
    const QImage image = m_button.image();
    // A tray without an image would show nothing the user can click: the plain icon then.
    m_tray->setIcon(image.isNull() ? KelvraImageAssets::menuIcon() : StatusBarTrayIcon::make(m_button.trayImages(), m_button.isIconOnly()));
    // Trays scale a wide image down, so the speed is also in the tooltip.
    const std::optional<QString> title = m_button.title();
    // Without a title, as after a return to icon mode, this also removes the old speed from the
    // tooltip.
    m_tray->setToolTip(title ? QStringLiteral("Kelvra\n") + *title : QStringLiteral("Kelvra"));
}

// MARK: - Menu

QMenu* StatusBarController::menu() const { return m_menu ? m_menu->menu() : nullptr; }

// Null before show() and after hide(), as the popup exists only between them.
QMenu* StatusBarController::popupMenu() const { return m_popup ? m_popup->menu() : nullptr; }

std::unique_ptr<StatusBarMenu> StatusBarController::makeMenu(StatusBarMenuKind kind)
{
    auto menu = std::make_unique<StatusBarMenu>(*m_viewModel, kind);
    // Both menus report to the same two slots, so opening either one highlights the item.
    connect(menu->menu(), &QMenu::aboutToShow, this, &StatusBarController::menuWillOpen);
    connect(menu->menu(), &QMenu::aboutToHide, this, &StatusBarController::menuDidClose);
    return menu;
}

void StatusBarController::popUp(const QPoint& position)
{
    // Does nothing while the item is hidden.
    if (m_popup) {
        m_popup->menu()->popup(position);
    }
}

void StatusBarController::menuWillOpen()
{
    // Runs at each opening of either menu; the profile reload is started without waiting, so it
    // may finish while the menu is open.
    m_viewModel->menuWillOpen();
    setHighlighted(true);
    reloadProfilesMenu();
}

void StatusBarController::menuDidClose() { setHighlighted(false); }

QCoro::Task<void> StatusBarController::reloadProfilesMenu() { return m_viewModel->reloadProfiles(); }

// This and the two URL tests below go straight to the view model without checking m_shown.
void StatusBarController::applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups) { m_viewModel->applyGroups(groups); }

void StatusBarController::urlTestAllGroups() { m_viewModel->urlTestAllGroups(); }

void StatusBarController::urlTestGroup(const QString& tag) { m_viewModel->urlTestGroup(tag); }

} // namespace kelvra
