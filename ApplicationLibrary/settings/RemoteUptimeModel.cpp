#include "ApplicationLibrary/settings/RemoteUptimeModel.h"

#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

RemoteUptimeModel::RemoteUptimeModel(CommandClient* client, StartTimeFetcher fetch, QObject* parent)
    : QObject(parent), m_client(client), m_fetch(std::move(fetch))
{
    if (!m_fetch) {
        m_fetch = [client = m_client]() -> QCoro::Task<qint64> {
            if (!client) {
                co_return 0; // no engine to ask: unknown
            }
            co_return co_await client->standaloneClient()->getStartedAt();
        };
    }
    if (m_client) {
        connect(m_client, &CommandClient::isConnectedChanged, this, &RemoteUptimeModel::connectedChanged);
    }
}

bool RemoteUptimeModel::isConnected() const { return m_client && m_client->isConnected(); }

void RemoteUptimeModel::loadIfMissing()
{
    if (isConnected() && !m_startedAt) {
        load(m_connection);
    }
}

void RemoteUptimeModel::connectedChanged()
{
    // Every change of connection makes the fetches before it stale.
    ++m_connection;
    if (isConnected()) {
        load(m_connection);
    } else {
        m_startedAt.reset();
        Q_EMIT changed();
    }
}

QCoro::Task<void> RemoteUptimeModel::load(quint64 connection)
{
    QPointer<RemoteUptimeModel> self(this);
    // A copy: the fetch may outlive this model.
    const StartTimeFetcher fetch = m_fetch;
    qint64 milliseconds = 0;
    try {
        milliseconds = co_await fetch();
    } catch (const std::exception&) {
        // No start time is no uptime; nothing to tell the user.
        co_return;
    }
    if (!self || m_connection != connection || milliseconds <= 0) {
        co_return;
    }
    m_startedAt = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    Q_EMIT changed();
}

} // namespace kelvra
