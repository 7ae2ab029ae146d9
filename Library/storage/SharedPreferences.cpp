/*
 * Stores preferences as rows of JSON text in the shared SQLite table and tells observers when a
 * row is written or removed. Preference<T> in the header encodes and decodes; the detail functions
 * here run the SQL and, once a change has succeeded, emit changed() on the notifier's thread. The
 * constants bind a row name to a default, which is used when no row decodes and is not itself
 * written. The group resets take the same removal path, once for each preference, so observers
 * hear of each name separately.
 */
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "Library/storage/NetworkQualityPreferences.h"
#include "Library/storage/STUNPreferences.h"
#include "Library/storage/TerminalAppearancePreferences.h"

#include "Library/storage/OnDemandPreferences.h"

#include "Library/storage/SqliteDatabase.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kelvra {

namespace detail {

// Absent means no row, which differs from a row holding empty text. The name is the table's
// primary key, so at most one row matches.
std::optional<QString> readPreference(const QString& name)
{
    const auto rows = SqliteDatabase::shared().query("SELECT value FROM preferences WHERE name = ?1", { name });
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return rows.first().value(0).toString();
}

namespace {
void announce(const QString& name)
{
    auto* notifier = SharedPreferences::notifier();
    // Observers live on the main thread; a write from a worker is announced there.
    if (QThread::currentThread() == notifier->thread()) {
        Q_EMIT notifier->changed(name);
    } else {
        // The name is captured by value because the emission runs later, from the event loop of
        // the notifier's thread, after this call has returned.
        QMetaObject::invokeMethod(notifier, [notifier, name] { Q_EMIT notifier->changed(name); }, Qt::QueuedConnection);
    }
}
} // namespace

// The announcement follows the statement, so an observer that reads the key back does not see the
// old value; if the query throws, nothing is announced.
void writePreference(const QString& name, const QString& jsonText)
{
    SqliteDatabase::shared().query(
        "INSERT INTO preferences (name, value) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET value = excluded.value",
        { name, jsonText });
    announce(name);
}

// Deleting a row that does not exist is no error in SQL, so resetting an unset preference is
// announced as well.
void removePreference(const QString& name)
{
    SqliteDatabase::shared().query("DELETE FROM preferences WHERE name = ?1", { name });
    announce(name);
}

std::optional<QJsonValue> parseScalar(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // A scalar is parsed inside a one-element array, which every JSON reader accepts.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + "]");
    // Exactly one element is required: stored 5 becomes [5] and passes, while 1,2 becomes [1,2]
    // and empty text becomes [], and both read as absent.
    if (!document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().first();
}

QString writeScalar(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Strips the array's brackets: true is serialised as [true], six bytes, and mid(1, 4) leaves
    // true.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace detail

namespace SharedPreferences {

SharedPreferencesNotifier* notifier()
{
    // The static initialiser runs once even if several threads arrive together. The object is
    // moved because a worker may be the first caller, and announce() compares against the thread
    // it lives in.
    static auto* instance = [] {
        auto* n = new SharedPreferencesNotifier();
        if (auto* app = QCoreApplication::instance()) {
            n->moveToThread(app->thread());
        }
        return n;
    }();
    return instance;
}

// The string is the row name, so changing it leaves an already stored value unread. A changed
// default takes effect wherever the key has no row.
const Preference<bool> showMenuBarExtra { "showMenuBarExtra", true };
const Preference<bool> menuBarExtraInBackground { "menuBarExtraInBackground", false };
const Preference<qint64> menuBarExtraSpeedMode { "menuBarExtraSpeedMode", 1 };
const Preference<bool> startedByUser { "startedByUser", false };
const Preference<bool> checkUpdateEnabled { "checkUpdateEnabled", true };
const Preference<QString> cachedUpdateInfo { "cachedUpdateInfo", QString() };
const Preference<QString> lastShownUpdateVersion { "lastShownUpdateVersion", QString() };
const Preference<qint64> selectedProfileID { "selectedProfileID", -1 };
const Preference<bool> alwaysOn { "alwaysOn", false };
const Preference<bool> onDemandEnabled { "onDemandEnabled", false };
const Preference<QList<OnDemandRule>> onDemandRules { "onDemandRules", QList<OnDemandRule>() };
const Preference<bool> enforceRoutes { "enforceRoutes", false };
const Preference<bool> includeAllNetworks { "includeAllNetworks", false };
const Preference<bool> excludeAPNs { "excludeAPNs", false };
const Preference<bool> excludeCellularServices { "excludeCellularServices", false };
const Preference<bool> excludeLocalNetworks { "excludeLocalNetworks", false };
const Preference<bool> excludeDeviceCommunication { "excludeDeviceCommunication", false };
const Preference<bool> excludeDefaultRoute { "excludeDefaultRoute", false };
const Preference<bool> autoRouteUseSubRangesByDefault { "autoRouteUseSubRangesByDefault", false };
const Preference<bool> excludeAPNsRoute { "excludeAPNsRoute", false };
const Preference<QStringList> enabledDashboardCards { "enabledDashboardCards", QStringList() };
const Preference<QStringList> dashboardCardOrder { "dashboardCardOrder", QStringList() };
const Preference<bool> systemProxyEnabled { "systemProxyEnabled", false };
const Preference<qint64> connectionStateFilter { "connectionStateFilter", 0 };
const Preference<qint64> connectionSort { "connectionSort", 0 };
const Preference<bool> disableDeprecatedWarnings { "disableDeprecatedWarnings", false };
const Preference<bool> oomKillerEnabled { "oomKillerEnabled", false };
const Preference<qint64> oomMemoryLimitMB { "oomMemoryLimitMB", 50 };
const Preference<bool> oomKillerKillConnections { "oomKillerKillConnections", false };
const Preference<QString> nqConfigURL { "nqConfigURL", QString() };
const Preference<bool> nqSerial { "nqSerial", false };
const Preference<bool> nqHttp3 { "nqHttp3", false };
const Preference<qint64> nqMaxRuntime { "nqMaxRuntime", 30 };
const Preference<QString> stunServer { "stunServer", QString() };
const Preference<QString> tailscaleSSHGhosttyLightTheme { "tailscaleSSHGhosttyLightTheme", QStringLiteral("Alabaster") };
const Preference<QString> tailscaleSSHGhosttyDarkTheme { "tailscaleSSHGhosttyDarkTheme", QStringLiteral("Afterglow") };
const Preference<QString> tailscaleSSHGhosttyLightConfig { "tailscaleSSHGhosttyLightConfig", QString() };
const Preference<QString> tailscaleSSHGhosttyDarkConfig { "tailscaleSSHGhosttyDarkConfig", QString() };
const Preference<bool> tailscaleSSHTerminalFontFollowTheme { "tailscaleSSHTerminalFontFollowTheme", true };
const Preference<QString> tailscaleSSHTerminalFontFamily { "tailscaleSSHTerminalFontFamily", QString() };
const Preference<double> tailscaleSSHTerminalFontSize { "tailscaleSSHTerminalFontSize", 14.0 };
const Preference<QSet<QString>> tailscaleSSHQuickConnectPeers { "tailscaleSSHQuickConnectPeers", QSet<QString>() };
const Preference<QMap<QString, QString>> tailscaleSSHRememberedUsernames { "tailscaleSSHRememberedUsernames", QMap<QString, QString>() };
const Preference<QMap<QString, QString>> tailscaleSSHRememberedTerminalTypes { "tailscaleSSHRememberedTerminalTypes",
    QMap<QString, QString>() };
const Preference<bool> tailscaleSSHForwardAgent { "tailscaleSSHForwardAgent", false };

void resetPacketTunnel()
{
    // Each reset is a statement of its own, so an exception leaves the earlier preferences reset
    // and the later ones untouched.
    for (const auto* preference : { &includeAllNetworks, &excludeAPNs, &excludeCellularServices, &excludeLocalNetworks,
             &enforceRoutes, &excludeDeviceCommunication }) {
        preference->reset();
    }
}

void resetProfileOverride()
{
    for (const auto* preference : { &excludeDefaultRoute, &autoRouteUseSubRangesByDefault, &excludeAPNsRoute }) {
        preference->reset();
    }
}

void resetOnDemandRules()
{
    // Written out because onDemandRules holds a list and is a different Preference type from the
    // two flags, so one list of pointers could not hold all three.
    alwaysOn.reset();
    onDemandEnabled.reset();
    onDemandRules.reset();
}

// On a worker thread the announcements are queued, so the awaiting caller may resume before
// observers have heard of the resets.
QCoro::Task<void> resetPacketTunnelAsync() { co_await BlockingIO::run([] { resetPacketTunnel(); }); }

QCoro::Task<void> resetProfileOverrideAsync() { co_await BlockingIO::run([] { resetProfileOverride(); }); }

QCoro::Task<void> resetOnDemandRulesAsync() { co_await BlockingIO::run([] { resetOnDemandRules(); }); }

} // namespace SharedPreferences

} // namespace kelvra
