/*
 * Closes one connection by running a coroutine on the client's standalone client, whose failure is
 * reported under closeAction. Once the client is gone, the call does nothing.
 */
#include "ApplicationLibrary/engine/ConnectionRowActions.h"

#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

ConnectionRowActions::ConnectionRowActions(CommandClient* client, QObject* parent)
    : BaseViewModel(parent)
    , m_client(client)
{
}

void ConnectionRowActions::closeConnection(const QString& id)
{
    if (!m_client) {
        return;
    }
    // The lambda holds its own copy of id, not the caller's reference.
    runWithAlert([client = m_client, id]() -> QCoro::Task<void> { co_await client->standaloneClient()->closeConnection(id); }, closeAction);
}

} // namespace kelvra
