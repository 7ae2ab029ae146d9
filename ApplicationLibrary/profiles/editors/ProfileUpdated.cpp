/*
 * Reloads the running tunnel after a profile is stored, provided the profile has an id, is the
 * selected one and the tunnel is up; otherwise it ends without an error.
 */
#include "ApplicationLibrary/profiles/editors/ProfileUpdated.h"

#include "Library/storage/SharedPreferences.h"
#include "Library/storage/SharedPreferencesAsync.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QPointer>

namespace kelvra {

QCoro::Task<void> onProfileUpdated(Profile profile, ExtensionEnvironments& environments)
{
    QPointer<ExtensionProfile> tunnel = environments.extensionProfile();
    if (!profile.id || !tunnel) {
        co_return;
    }
    const qint64 selected = co_await SharedPreferences::selectedProfileID.getAsync();
    // The await can suspend long enough for the tunnel to be destroyed; the QPointer then reads
    // null, so it is tested again before use.
    if (selected != *profile.id || !tunnel) {
        co_return;
    }
    const TunnelStatus status = tunnel->status();
    if (status == TunnelStatus::connected || status == TunnelStatus::reasserting) {
        co_await tunnel->reloadService();
    }
}

} // namespace kelvra
