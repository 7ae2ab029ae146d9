/*
 * Relays signals from whichever profile is current. Each change of profile passes through
 * follow(), which swaps the connections before announcing it, so a receiver of profileChanged
 * already reads the new profile's status.
 */
#include "Library/tunnel/RunningProfileStatus.h"

#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

namespace kelvra {

RunningProfileStatus::RunningProfileStatus(ExtensionEnvironments& environments, QObject* parent)
    : QObject(parent), m_environments(&environments)
{
    connect(&environments, &ExtensionEnvironments::extensionProfileChanged, this, [this] {
        follow(m_environments ? m_environments->extensionProfile() : nullptr);
    });
    connect(&environments, &QObject::destroyed, this, [this] { follow(nullptr); });
    // No receiver can be connected during construction, so an initial profile has to be read
    // through profile().
    follow(environments.extensionProfile());
}

TunnelStatus RunningProfileStatus::status() const { return m_profile ? m_profile->status() : TunnelStatus::invalid; }

void RunningProfileStatus::follow(ExtensionProfile* profile)
{
    // Following the same profile again would add a second set of connections and report each
    // change twice.
    if (profile == m_profile) {
        return;
    }
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    m_profile = profile;
    if (profile) {
        m_connections = {
            connect(profile, &ExtensionProfile::statusChanged, this, &RunningProfileStatus::statusChanged),
            connect(profile, &ExtensionProfile::connectedDateChanged, this, &RunningProfileStatus::connectedDateChanged),
        };
    }
    Q_EMIT profileChanged();
}

} // namespace kelvra
