/*
 * Holds the engine under control and makes one-shot clients for it: a stored remote server is
 * passed to the new client, and without one localClient makes the client or throws.
 */
#include "Library/tunnel/CommandTarget.h"

#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

bool CommandTarget::setRemoteServer(std::optional<RemoteServer> server)
{
    // An equal server ends here, so the signal marks a real change and the false result lets a
    // caller skip its own follow-up.
    if (m_remoteServer == server) {
        return false;
    }
    m_remoteServer = std::move(server);
    Q_EMIT remoteServerChanged();
    return true;
}

std::shared_ptr<ZovavuStandaloneCommandClient> CommandTarget::standaloneClient() const
{
    if (m_remoteServer) {
        return std::make_shared<ZovavuStandaloneCommandClient>(m_remoteServer);
    }
    return localClient();
}

std::shared_ptr<ZovavuStandaloneCommandClient> CommandTarget::clientOf(const CommandTarget* target)
{
    return target ? target->standaloneClient() : localClient();
}

std::shared_ptr<ZovavuStandaloneCommandClient> CommandTarget::localClient()
{
    auto client = ZovavuNewStandaloneCommandClient();
    if (!client) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel host kelvra-system is not running."));
    }
    return client;
}

} // namespace kelvra
