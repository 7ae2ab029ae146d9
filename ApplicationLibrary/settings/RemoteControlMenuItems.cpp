/*
 * Fills a menu from which the user picks the engine to control. The current choice is read once,
 * while the menu is filled, and decides which entry gets the check mark. Choosing an entry calls
 * the environments object directly, while the managing entry only emits a signal asking for the
 * settings page. Entries are appended and nothing is cleared, so the caller must pass a menu
 * without earlier entries.
 */
#include "ApplicationLibrary/settings/RemoteControlMenuItems.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QMenu>
#include <QPointer>

namespace kelvra::RemoteControlMenuItems {
namespace {

QAction* entry(QMenu* menu, const QString& title, bool marked, const QString& name)
{
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    if (marked) {
        action->setIcon(KelvraIcons::icon(QStringLiteral("checkmark")));
        // Set on the action itself, since an application or style may hide menu icons and the mark
        // would be lost.
        action->setIconVisibleInMenu(true);
    }
    return action;
}

// Qt reads a single ampersand in a menu text as the mark of a shortcut letter. A server named
// "R&D" becomes "R&&D" and is shown as "R&D".
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

} // namespace

void fill(QMenu* menu, ExtensionEnvironments& environments, const QList<RemoteServer>& servers, EngineNotifications& notifications)
{
    if (servers.isEmpty()) {
        return;
    }
    QPointer<ExtensionEnvironments> engine(&environments);
    const std::optional<RemoteServer>& current = environments.currentRemoteServer();
    // Empty while the local device is controlled, so a server that has an id does not match it
    // below.
    const std::optional<qint64> currentID = current ? current->id : std::nullopt;
    menu->addSection(KelvraBundleWords::standard(QStringLiteral("Remote Control")));

    QAction* local = entry(menu, KelvraBundleWords::standard(QStringLiteral("Local Device")), !current, QStringLiteral("kelvra.remote.menu.local"));
    // The menu is the context of each connection, so the handlers go away with it. The guarded
    // pointer covers the engine being destroyed first.
    QObject::connect(local, &QAction::triggered, menu, [engine] {
        if (engine) {
            engine->selectLocalDevice();
        }
    });
    for (const RemoteServer& server : servers) {
        const bool marked = server.id == currentID;
        QAction* action = entry(menu, menuText(server.displayName()), marked,
            QStringLiteral("kelvra.remote.menu.server.%1").arg(server.id.value_or(-1)));
        // The server is captured by copy, because the list may be gone when the entry is chosen.
        // Both the record and the mark are those of the moment of filling, so a menu kept open
        // does not follow later changes.
        QObject::connect(action, &QAction::triggered, menu, [engine, server, marked] {
            if (engine && !marked) {
                engine->selectRemoteServer(server);
            }
        });
    }
    QAction* manage = menu->addAction(KelvraIcons::icon(QStringLiteral("slider.horizontal.3")),
        KelvraBundleWords::standard(QStringLiteral("Manage Servers...")));
    manage->setObjectName(QStringLiteral("kelvra.remote.menu.manage"));
    QPointer<EngineNotifications> notices(&notifications);
    QObject::connect(manage, &QAction::triggered, menu, [notices] {
        if (notices) {
            Q_EMIT notices->navigateToSettingsPage(SettingsPage::remoteControl);
        }
    });
}

} // namespace kelvra::RemoteControlMenuItems
