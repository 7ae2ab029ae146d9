/*
 * Looks up remote control's settings afresh at each call, the environment first and the user
 * defaults second, and names the keyring item that holds the listener's secret. The service name
 * is fixed, while the account includes the shared directory, which keeps homes apart.
 */
#include "Library/tunnel/RemoteControlSettings.h"

#include "Library/core/FilePath.h"
#include "Library/storage/UserDefaults.h"

namespace kelvra::RemoteControlSettings {
namespace {

QString setting(const char* variable, const char* key)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    // A variable set to an empty string counts as unset, so it cannot blank out a stored default.
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return UserDefaults::standard().value(QLatin1String(key)).toString();
}

} // namespace

QString caFile() { return setting("KELVRA_REMOTE_CA_FILE", "remote_control_ca_file"); }
QString listenAddress() { return setting("KELVRA_REMOTE_CONTROL_LISTEN", "remote_control_listen"); }
QString certificateFile() { return setting("KELVRA_REMOTE_CONTROL_CERT", "remote_control_certificate"); }
QString keyFile() { return setting("KELVRA_REMOTE_CONTROL_KEY", "remote_control_key"); }

QString secretService() { return QStringLiteral("com.holvrenta.kelvra.remote-control"); }
// One listener per home; homes of one user (a demo's remote engine, a test's) share the keyring.
QString secretAccount() { return QStringLiteral("listener:") + FilePath::sharedDirectory(); }

} // namespace kelvra::RemoteControlSettings
