/*
 * Sends commands to an engine host and opens event streams from it. Plain commands go through
 * command() to call(), which picks the local channel or a connection to the remote server. Tests,
 * subscriptions, pings and SSH sessions each get a socket of their own, wrapped in a session
 * object that the caller holds. The session is built first and the start request is sent on its
 * socket afterwards, so a refused start throws and closes the connection with it. Only SSH
 * sessions are also remembered here, for disconnect().
 */
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/TailscaleCodec.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/ToolTestCodec.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QFile>
#include <QJsonArray>

namespace kelvra {
namespace {

// Given to the connect and to the request separately, so a step that needs both can take about 20
// seconds before it fails.
constexpr std::chrono::seconds kCommandTimeout(10);
using Name = ZovavuCommands::Name;

} // namespace

// Tests report a lost host with this text, through startToolTest(); the Tailscale streams and SSH
// sessions pass none to onError() instead.
QString ZovavuStandaloneCommandClient::lostTestMessage()
{
    return QStringLiteral("kelvra-system closed the connection before the test ended.");
}

// Adds the prefix, so "getStartedAt" is sent as "command.getStartedAt". The parameters are taken
// by value because the coroutine may still need them after the caller's temporaries are gone.
QCoro::Task<QJsonObject> ZovavuStandaloneCommandClient::command(const char* name, QJsonObject params)
{
    co_return co_await call(QStringLiteral("command.") + QLatin1String(name), std::move(params));
}

QCoro::Task<QJsonObject> ZovavuStandaloneCommandClient::command(ZovavuCommands::Name name, QJsonObject params)
{
    co_return co_await call(QStringLiteral("command.") + ZovavuCommands::nameOf(name), std::move(params));
}

// A stream inside a host: a connection of its own carries its events, and closing it ends
// the work there.
QCoro::Task<std::shared_ptr<ZovavuTestSession>> ZovavuStandaloneCommandClient::startSession(std::optional<RemoteServer> host, QString method,
    QJsonObject params, ZovavuTestSession::Deliver deliver, ZovavuTestSession::Lost lost)
{
    // The session connects its handlers to the socket before the request goes out, so events that
    // follow the start at once are not missed. If the call below throws, the last reference to the
    // session goes and its destructor closes the connection.
    auto session = std::make_shared<ZovavuTestSession>(co_await TunnelSocket::connectTo(std::move(host), kCommandTimeout), std::move(deliver),
        std::move(lost));
    co_await session->socket()->call(method, params, kCommandTimeout);
    co_return session;
}

QCoro::Task<QJsonObject> ZovavuStandaloneCommandClient::call(QString method, QJsonObject params)
{
    // Without a remote server the request goes over ExtensionChannel; with one, a connection is
    // opened for this single request and dropped when the coroutine ends.
    if (!m_remote) {
        co_return co_await ExtensionChannel::request(method, params, kCommandTimeout);
    }
    auto socket = co_await TunnelSocket::connectToRemote(*m_remote, kCommandTimeout);
    co_return co_await socket->call(method, params, kCommandTimeout);
}

QCoro::Task<qint64> ZovavuStandaloneCommandClient::getStartedAt()
{
    const QJsonObject result = co_await command("getStartedAt");
    // A missing or non-integer value becomes 0, which callers read as unknown.
    co_return result.value(QLatin1String("startedAt")).toInteger(0);
}

// The reply's content is not used here or in the other commands without a result; it is awaited so
// that the engine's error reaches the caller.
QCoro::Task<void> ZovavuStandaloneCommandClient::selectOutbound(QString groupTag, QString outboundTag)
{
    co_await command(Name::selectOutbound, { { "group", groupTag }, { "outbound", outboundTag } });
}

QCoro::Task<void> ZovavuStandaloneCommandClient::setGroupExpand(QString groupTag, bool expand)
{
    co_await command(Name::setGroupExpand, { { "group", groupTag }, { "expand", expand } });
}

QCoro::Task<void> ZovavuStandaloneCommandClient::urlTest(QString groupTag) { co_await command(Name::urlTest, { { "group", groupTag } }); }
QCoro::Task<void> ZovavuStandaloneCommandClient::closeConnections() { co_await command(Name::closeConnections); }
QCoro::Task<void> ZovavuStandaloneCommandClient::closeConnection(QString connectionID)
{
    co_await command(Name::closeConnection, { { "id", connectionID } });
}
QCoro::Task<void> ZovavuStandaloneCommandClient::setClashMode(QString mode) { co_await command(Name::setClashMode, { { "mode", mode } }); }

QCoro::Task<ZovavuSystemProxyStatus> ZovavuStandaloneCommandClient::getSystemProxyStatus()
{
    co_return TunnelCodec::decodeSystemProxyStatus(co_await command(Name::getSystemProxyStatus));
}

QCoro::Task<void> ZovavuStandaloneCommandClient::setSystemProxyEnabled(bool enabled)
{
    co_await command(Name::setSystemProxyEnabled, { { "enabled", enabled } });
}

QCoro::Task<void> ZovavuStandaloneCommandClient::clearLogs() { co_await command(Name::clearLogs); }
QCoro::Task<void> ZovavuStandaloneCommandClient::setDefaultLogLevel(int level) { co_await command(Name::setDefaultLogLevel, { { "level", level } }); }

QCoro::Task<QList<ZovavuDeprecatedNote>> ZovavuStandaloneCommandClient::getDeprecatedNotes()
{
    co_return TunnelCodec::decodeDeprecatedNotes(co_await command(Name::getDeprecatedNotes));
}

QCoro::Task<std::shared_ptr<ZovavuNetworkQualityTestSession>> ZovavuStandaloneCommandClient::startNetworkQualityTest(QString configURL,
    QString outboundTag, bool serial, qint32 maxRuntimeSeconds, bool http3, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
{
    // The host's startNetworkQualityTest() reads these same keys and limits maxRuntime to 1 to 60
    // seconds: 90 runs as 60, and 0 as 1.
    const QJsonObject params { { "configURL", configURL }, { "outbound", outboundTag }, { "serial", serial },
        { "maxRuntime", maxRuntimeSeconds }, { "http3", http3 } };
    co_return co_await startToolTest<NetworkQualityCodec>(m_remote, QStringLiteral("command.startNetworkQualityTest"), params, handler);
}

QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> ZovavuStandaloneCommandClient::startSTUNTest(QString server, QString outboundTag,
    std::shared_ptr<ZovavuSTUNTestHandler> handler)
{
    co_return co_await startToolTest<STUNTestCodec>(m_remote, QStringLiteral("command.startSTUNTest"),
        { { "server", server }, { "outbound", outboundTag } }, handler);
}

QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>> ZovavuStandaloneCommandClient::subscribeTailscaleStatus(
    std::shared_ptr<ZovavuTailscaleStatusHandler> handler)
{
    // The assembly is shared by all events of this subscription, so what one event leaves in it is
    // there for the next. Each new subscription starts with a fresh one.
    co_return co_await startSession(m_remote, QStringLiteral("tailscale.subscribe"), {},
        [handler, parts = std::make_shared<TailscaleStatusParts::Assembly>()](const QString& name, const QJsonObject& data) {
            return TailscaleCodec::deliver(*handler, *parts, name, data);
        },
        [handler] { handler->onError(std::nullopt); });
}

// Uses call() directly, since the Tailscale methods carry their own prefix and command() would put
// "command." before it.
QCoro::Task<void> ZovavuStandaloneCommandClient::setTailscaleExitNode(QString endpointTag, QString stableID)
{
    co_await call(QStringLiteral("tailscale.setExitNode"), { { "endpointTag", endpointTag }, { "stableID", stableID } });
}

QCoro::Task<void> ZovavuStandaloneCommandClient::tailscaleLogout(QString endpointTag)
{
    co_await call(QStringLiteral("tailscale.logout"), { { "endpointTag", endpointTag } });
}

QCoro::Task<std::shared_ptr<ZovavuTailscalePingSession>> ZovavuStandaloneCommandClient::startTailscalePing(QString endpointTag,
    QString peerIP, std::shared_ptr<ZovavuTailscalePingHandler> handler)
{
    co_return co_await startSession(m_remote, QStringLiteral("tailscale.ping"), { { "endpointTag", endpointTag }, { "peerIP", peerIP } },
        [handler](const QString& name, const QJsonObject& data) { return TailscaleCodec::deliver(*handler, name, data); },
        [handler] { handler->onError(std::nullopt); });
}

// Follows the steps of startSession(), which cannot be used because it builds the base type,
// without input, resize and the closing message. The client must outlive this coroutine:
// m_sshSessions is changed after both waits.
QCoro::Task<std::shared_ptr<ZovavuTailscaleSSHSession>> ZovavuStandaloneCommandClient::startTailscaleSSHSession(
    ZovavuTailscaleSSHOptions options, std::shared_ptr<ZovavuTailscaleSSHHandler> handler)
{
    auto session = std::make_shared<ZovavuTailscaleSSHSession>(co_await TunnelSocket::connectTo(m_remote, kCommandTimeout),
        [handler](const QString& name, const QJsonObject& data) { return TailscaleSSHCodec::deliver(*handler, name, data); },
        [handler] { handler->onError(std::nullopt); });
    co_await session->socket()->call(TailscaleSSHCodec::startMethod, TailscaleSSHCodec::encode(options), kCommandTimeout);
    // Drops the records of sessions whose owners have let go of them, so the list does not grow
    // with every session started.
    std::erase_if(m_sshSessions, [](const auto& held) { return held.expired(); });
    // Recorded only once the host has accepted the start, and weakly: the caller stays the owner,
    // and releasing the last reference still closes the connection.
    m_sshSessions.push_back(session);
    co_return session;
}

void ZovavuStandaloneCommandClient::disconnect()
{
    // The list is emptied before the first close, so a repeated disconnect() finds nothing to do
    // and a session started later goes into a new list.
    for (const auto& held : std::exchange(m_sshSessions, {})) {
        if (const auto session = held.lock()) {
            // Called through the SSH type on purpose: close() is not virtual, and the base version
            // would skip the message that asks the host to end the session.
            session->close();
        }
    }
}

QCoro::Task<void> ZovavuStandaloneCommandClient::triggerOOMReport() { co_await command("triggerOOMReport"); }

#ifdef KELVRA_CRASH_TRIGGERS
// The host ends without an answer; the lost reply is the expected outcome.
QCoro::Task<void> ZovavuStandaloneCommandClient::triggerGoCrash() { co_await command("triggerGoCrash"); }
QCoro::Task<void> ZovavuStandaloneCommandClient::triggerNativeCrash() { co_await command("triggerNativeCrash"); }
#endif

// Checks only that the socket file exists. Whether a host answers behind it shows at the first
// command, which throws if none does.
std::shared_ptr<ZovavuStandaloneCommandClient> ZovavuNewStandaloneCommandClient()
{
    if (!QFile::exists(TunnelProtocol::socketPath())) {
        return nullptr;
    }
    return std::make_shared<ZovavuStandaloneCommandClient>();
}

} // namespace kelvra
