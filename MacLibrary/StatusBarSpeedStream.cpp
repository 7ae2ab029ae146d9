#include "MacLibrary/StatusBarSpeedStream.h"

#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

namespace kelvra {

StatusBarSpeedStream::StatusBarSpeedStream(ExtensionEnvironments& environments, QObject* parent)
    : QObject(parent), m_environments(environments)
{
}

StatusBarSpeedStream::~StatusBarSpeedStream() { drop(); }

void StatusBarSpeedStream::restart(bool shownInTray)
{
    ExtensionProfile* profile = m_environments.extensionProfile();
    // A speed nobody can see (a desktop without a tray) is not worth a wake-up a second.
    const bool runs = shownInTray && m_mode != MenuBarExtraSpeedMode::iconOnly && profile
        && (profile->status() == TunnelStatus::connected || profile->status() == TunnelStatus::reasserting);
    if (runs) {
        if (!m_client) {
            auto* client = new CommandClient({ CommandClient::ConnectionType::status }, 300, nullptr, this);
            client->setObjectName(QStringLiteral("kelvra.tray.statusClient"));
            m_client = client;
            connect(client, &CommandClient::statusChanged, this, [this, client] { Q_EMIT statusChanged(client->status()); });
        }
        m_client->connect();
        return;
    }
    if (m_client) {
        m_client->disconnect();
    }
    Q_EMIT statusChanged(std::nullopt);
}

void StatusBarSpeedStream::drop()
{
    // The client goes together with its subscription: nothing may listen to a client that
    // is gone.
    if (m_client) {
        m_client->QObject::disconnect(this);
        m_client->disconnect();
        delete m_client.data();
    }
    m_client = nullptr;
}

} // namespace kelvra
