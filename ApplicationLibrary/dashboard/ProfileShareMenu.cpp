/*
 * Builds the share menu of one profile, where each entry is a closure that calls the share state
 * when triggered. The closures that need the profile hold a copy made while the menu is filled, so
 * a later change to the list does not reach an open menu. Work started here runs on as a task of
 * the share state, and nothing is reported back to the menu.
 */
#include "ApplicationLibrary/dashboard/ProfileShareMenu.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QMenu>
#include <QPointer>

#include <functional>

namespace kelvra::ProfileShareMenu {

namespace {

void add(QMenu* menu, const QString& name, const QString& title, const QString& symbol, std::function<void()> action)
{
    QAction* item = menu->addAction(KelvraIcons::icon(symbol), DashboardWords::standard(title));
    item->setObjectName(QStringLiteral("dashboard.share.") + name);
    // With the menu as context object, the connection and the captured profile go away together
    // with the menu.
    QObject::connect(item, &QAction::triggered, menu, std::move(action));
}

} // namespace

void fill(QMenu* menu, const ProfilePreview& profile, ProfileShareState* state, ProfileShareHost host)
{
    QPointer<ProfileShareState> guarded(state);
    // Called while filling, save and share each return the closure that runs on the click, so one
    // helper serves both the file and the JSON entry. The guard turns a click into nothing if the
    // state is gone by then.
    const auto save = [guarded, profile](ExportItemType kind) {
        return [guarded, profile, kind] {
            if (guarded) {
                guarded->exportProfile(profile, kind);
            }
        };
    };
    const auto share = [guarded, profile](ShareItemType kind) {
        return [guarded, profile, kind] {
            if (guarded) {
                guarded->shareProfile(profile, kind);
            }
        };
    };
    add(menu, QStringLiteral("saveFile"), DashboardWords::saveFile, QStringLiteral("square.and.arrow.down"), save(ExportItemType::file));
    add(menu, QStringLiteral("shareFile"), DashboardWords::shareFile, QStringLiteral("doc"), share(ShareItemType::file));
    add(menu, QStringLiteral("saveContentJSON"), DashboardWords::saveContentJSON, QStringLiteral("square.and.arrow.down"),
        save(ExportItemType::json));
    add(menu, QStringLiteral("shareContentJSONFile"), DashboardWords::shareContentJSONFile, QStringLiteral("curlybraces"),
        share(ShareItemType::json));
    if (profile.type == ProfileType::remote) {
        // Only raises a flag and passes no profile: whoever shows the code has to find the profile
        // itself.
        add(menu, QStringLiteral("shareURLAsQRCode"), DashboardWords::shareURLAsQRCode, QStringLiteral("qrcode"), [guarded] {
            if (guarded) {
                guarded->setShowQRCode(true);
            }
        });
    }
    add(menu, QStringLiteral("shareAsQRSCode"), DashboardWords::shareAsQRSCode,
        host == ProfileShareHost::card ? QStringLiteral("qrcode") : QStringLiteral("barcode"), [guarded, profile] {
            if (guarded) {
                guarded->prepareQRSShare(profile);
            }
        });
}

} // namespace kelvra::ProfileShareMenu
