#pragma once
// Typed preferences shared by the application and kelvra-system (table "preferences" of the
// shared database; each value stored as JSON text under the key's name). Reads of a key
// never written, or whose stored text does not decode as the key's type, give the default.
// get()/set() block briefly on SQLite; getAsync()/setAsync() run them on BlockingIO.
// In-process changes are announced by SharedPreferences::notifier().

#include "Library/storage/SharedPreferenceValue.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvra {

class SharedPreferencesNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed(const QString& name);
};

template <typename T>
class Preference {
public:
    Preference(const char* name, T defaultValue) : m_name(QString::fromLatin1(name)), m_default(std::move(defaultValue)) {}

    const QString& name() const { return m_name; }
    const T& defaultValue() const { return m_default; }

    T get() const { return PreferenceCodec<T>::decode(detail::readPreference(m_name)).value_or(m_default); }
    void set(const T& value) const { detail::writePreference(m_name, PreferenceCodec<T>::encode(value)); }
    // Back to the default (the stored row is removed).
    void reset() const { detail::removePreference(m_name); }

    QCoro::Task<T> getAsync() const;
    QCoro::Task<void> setAsync(T value) const;

private:
    QString m_name;
    T m_default;
};

namespace SharedPreferences {

SharedPreferencesNotifier* notifier();

// Menu-bar item and launch (the shell).
extern const Preference<bool> showMenuBarExtra;
extern const Preference<bool> menuBarExtraInBackground;
extern const Preference<qint64> menuBarExtraSpeedMode;
extern const Preference<bool> startedByUser;
extern const Preference<bool> checkUpdateEnabled;
extern const Preference<QString> cachedUpdateInfo;
extern const Preference<QString> lastShownUpdateVersion;
// Engine profiles.
extern const Preference<qint64> selectedProfileID;
// The on-demand mode (OnDemandPreferences.h), which kelvra-system acts on.
extern const Preference<bool> alwaysOn;
extern const Preference<bool> onDemandEnabled;
// The packet-tunnel options of the engine settings, which kelvra-system applies to the
// configuration it runs at each start (PacketTunnelOptions.h); enforceRoutes is also read by
// the product layer.
extern const Preference<bool> enforceRoutes;
extern const Preference<bool> includeAllNetworks;
extern const Preference<bool> excludeAPNs;
extern const Preference<bool> excludeCellularServices;
extern const Preference<bool> excludeLocalNetworks;
extern const Preference<bool> excludeDeviceCommunication;
// Overrides kelvra-system applies to the engine profile it runs, read at each start and
// reload (ProfileOverrides.h).
extern const Preference<bool> excludeDefaultRoute;
extern const Preference<bool> autoRouteUseSubRangesByDefault;
extern const Preference<bool> excludeAPNsRoute;
// Dashboard and connection list.
extern const Preference<QStringList> enabledDashboardCards;
extern const Preference<QStringList> dashboardCardOrder;
extern const Preference<bool> systemProxyEnabled;
extern const Preference<qint64> connectionStateFilter;
extern const Preference<qint64> connectionSort;
// The engine window's warnings about deprecated options of a running configuration.
extern const Preference<bool> disableDeprecatedWarnings;
// The tunnel host's soft memory limit: with oomKillerEnabled it writes a memory report each
// time its resident size rises above oomMemoryLimitMB megabytes, and with
// oomKillerKillConnections it also closes its connections then.
extern const Preference<bool> oomKillerEnabled;
extern const Preference<qint64> oomMemoryLimitMB;
extern const Preference<bool> oomKillerKillConnections;

// The six packet-tunnel options, and the three profile overrides, back to their defaults.
void resetPacketTunnel();
void resetProfileOverride();
QCoro::Task<void> resetPacketTunnelAsync();
QCoro::Task<void> resetProfileOverrideAsync();

} // namespace SharedPreferences

} // namespace kelvra

#include "Library/storage/SharedPreferencesAsync.h"
