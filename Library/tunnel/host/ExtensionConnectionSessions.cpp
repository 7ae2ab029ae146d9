/*
 * Holds the work that the host does for each single connection: an engine subscription, a test or
 * Tailscale stream, and an SSH session. Three maps keyed by the socket own these objects, and each
 * object reports back through a bridge built on the same socket. A new subscription or test
 * replaces the one before it, while a second SSH session is refused. forget() ends what one
 * connection holds, and clear() ends everything.
 */
#include "Library/tunnel/host/ExtensionConnectionSessions.h"

#include "Library/engine/ZovavuCommandClient.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServer.h"
#include "Library/engine/ZovavuTailscaleDaemon.h"
#include "Library/engine/ssh/ZovavuTailscaleSSHCheck.h"
#include "Library/engine/ssh/ZovavuTailscaleSSHConnection.h"
#include "Library/tunnel/ExtensionStreamBridge.h"
#include "Library/tunnel/ExtensionTestBridge.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/host/ExtensionTailscaleSSHBridge.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QJsonArray>
#include <QPointer>

namespace kelvra {
namespace {

// The connection's quiet from now on is a stream's, not neglect (ExtensionEndpoint).
void markStream(TunnelSocket* socket)
{
    // Also called with a QPointer's target, which is null once the socket is gone.
    if (socket) {
        socket->setHoldsStream();
    }
}

} // namespace

ExtensionConnectionSessions::ExtensionConnectionSessions(std::shared_ptr<ZovavuCommandServer> engine, ZovavuTailscaleDaemon* tailscale,
    QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_tailscale(tailscale)
{
}

ExtensionConnectionSessions::~ExtensionConnectionSessions() { clear(); }

void ExtensionConnectionSessions::subscribe(TunnelSocket* socket, const QJsonObject& params)
{
    ZovavuCommandClientOptions options;
    for (const QJsonValue& value : params.value(QLatin1String("commands")).toArray()) {
        // A name that TunnelCodec does not know is skipped; the remaining commands are still
        // subscribed.
        if (const auto command = TunnelCodec::commandFromName(value.toString())) {
            options.addCommand(*command);
        }
    }
    // An absent value gives 300 lines, -5 gives 0 and 250000 gives 100000.
    options.logMaxLines = std::clamp(params.value(QLatin1String("logMaxLines")).toInt(300), 0, 100000);
    options.connectionStateFilter = params.value(QLatin1String("connectionStateFilter")).toInt(1);
    options.connectionSort = params.value(QLatin1String("connectionSort")).toInt(0);
    // The earlier client leaves the map before the new one connects, so a repeated subscribe
    // replaces the stream and does not add a second one to the connection.
    m_subscriptions.remove(socket);
    auto client = ZovavuNewCommandClient(std::make_shared<ExtensionStreamBridge>(socket), options);
    client->connect();
    m_subscriptions.insert(socket, client);
    markStream(socket);
}

// Returns for an empty tag or a direct outbound and throws otherwise: unsupported for an outbound
// of another type, notFound for a tag that the engine does not list.
void ExtensionConnectionSessions::checkTestOutbound(const QString& tag) const
{
    if (tag.isEmpty()) {
        return;
    }
    for (const ZovavuOutboundGroupItem& outbound : m_engine->outbounds()) {
        if (outbound.tag != tag) {
            continue;
        }
        if (outbound.type == QLatin1String("direct")) {
            return;
        }
        // A test through a proxy outbound would measure this host instead, and say otherwise.
        throw ZovavuCommandError(ZovavuCommandError::unsupported,
            QStringLiteral("The outbound %1 (%2) cannot carry this test: this engine carries no traffic through its outbounds.")
                .arg(tag, outbound.type));
    }
    throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Outbound not found: %1").arg(tag));
}

void ExtensionConnectionSessions::startNetworkQualityTest(TunnelSocket* socket, const QJsonObject& params)
{
    // Checked before the running test is removed, so a refused request leaves that test going.
    checkTestOutbound(params.value(QLatin1String("outbound")).toString());
    const QString configURL = params.value(QLatin1String("configURL")).toString();
    // Without a value the test gets 30 seconds; 0 becomes 1 and 90 becomes 60.
    const qint32 maxRuntime = std::clamp(params.value(QLatin1String("maxRuntime")).toInt(30), 1, 60);
    // The one before stops before this one starts.
    m_tests.remove(socket);
    auto test = ZovavuNewNetworkQualityTest();
    test->start(configURL, params.value(QLatin1String("serial")).toBool(), maxRuntime, params.value(QLatin1String("http3")).toBool(),
        std::make_shared<ExtensionNetworkQualityBridge>(socket));
    m_tests.insert(socket, test);
    markStream(socket);
}

void ExtensionConnectionSessions::startSTUNTest(TunnelSocket* socket, const QJsonObject& params)
{
    checkTestOutbound(params.value(QLatin1String("outbound")).toString());
    m_tests.remove(socket);
    auto test = ZovavuNewSTUNTest();
    test->start(params.value(QLatin1String("server")).toString(), std::make_shared<ExtensionSTUNBridge>(socket));
    m_tests.insert(socket, test);
    markStream(socket);
}

void ExtensionConnectionSessions::subscribeTailscale(TunnelSocket* socket)
{
    // Status subscriptions and pings share m_tests with the two tests, so a connection carries one
    // of the four at a time: starting a ping here ends a subscription on the same socket. That is
    // why the client opens a connection for each.
    m_tests.remove(socket);
    m_tests.insert(socket, m_tailscale->subscribe(std::make_shared<ExtensionTailscaleStatusBridge>(socket)));
    markStream(socket);
}

void ExtensionConnectionSessions::startTailscalePing(TunnelSocket* socket, const QJsonObject& params)
{
    m_tests.remove(socket);
    m_tests.insert(socket, m_tailscale->ping(params.value(QLatin1String("endpointTag")).toString(), params.value(QLatin1String("peerIP")).toString(),
                            std::make_shared<ExtensionTailscalePingBridge>(socket)));
    markStream(socket);
}

// Sends its own answer under `id`, since the peer lookup reports through a callback and the
// outcome may not be known when this function returns. Refusals are therefore caught here and sent
// as error replies, not thrown to the caller.
void ExtensionConnectionSessions::startSSHSession(TunnelSocket* socket, qint64 id, const QJsonObject& params)
{
    const ZovavuTailscaleSSHOptions options = TailscaleSSHCodec::decodeOptions(params);
    // A remote controller gets no use of this machine's user's agent or key files.
    const auto credentials =
        socket->isRemote() ? ZovavuTailscaleSSHConnection::Credentials::noneOnly : ZovavuTailscaleSSHConnection::Credentials::local;
    // Captures the id alone and takes the socket as an argument, so the callback can use its copy
    // with the guarded pointer.
    const auto refuse = [id](TunnelSocket* target, const ZovavuCommandError& error) {
        target->send(TunnelProtocol::errorReply(id, QStringLiteral("Zovavu"), error.code(), error.description()));
    };
    try {
        ZovavuTailscaleSSHCheck::checkOptions(options);
        // Refused openly instead of starting the session without the agent, so the controller
        // learns why forwarding does not work.
        if (options.forwardAgent && credentials == ZovavuTailscaleSSHConnection::Credentials::noneOnly) {
            throw ZovavuCommandError(ZovavuCommandError::invalidArgument,
                QStringLiteral("Agent forwarding is not available to a remote controller: this machine's agent is not lent."));
        }
        if (m_sshSessions.contains(socket)) {
            throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("An SSH session already runs on this connection."));
        }
    } catch (const ZovavuCommandError& error) {
        refuse(socket, error);
        return;
    }
    // Either object may be destroyed while the lookup is pending; the callback then finds a null
    // pointer and stops without an answer.
    QPointer<TunnelSocket> target(socket);
    QPointer<ExtensionConnectionSessions> self(this);
    m_tailscale->findPeer(options.endpointTag, options.peerAddress,
        [self, target, id, options, credentials, refuse](const std::optional<ZovavuTailscalePeer>& peer, const std::optional<QString>& error) {
            if (!self || !target || !target->isOpen()) {
                return;
            }
            try {
                if (!peer) {
                    throw ZovavuCommandError(ZovavuCommandError::notFound, error.value_or(QString()));
                }
                // Checked again because the map may have changed during the lookup. If requests 7
                // and 8 both pass the first check, the one whose peer is found first gets the
                // session and the other is refused here.
                if (self->m_sshSessions.contains(target)) {
                    throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("An SSH session already runs on this connection."));
                }
                auto bridge = std::make_shared<ExtensionTailscaleSSHBridge>(target);
                auto session = std::make_shared<ZovavuTailscaleSSHConnection>(options, credentials, ZovavuTailscaleSSHConnection::port(), bridge);
                // The connection needs the bridge when it is built, so the bridge can learn of the
                // connection only afterwards.
                bridge->attach(session);
                self->m_sshSessions.insert(target, session);
                markStream(target);
                // The handler below lives as long as the socket. A strong reference in it would
                // keep the session alive after forget() or a close request took it out of the map;
                // with a weak one the handler of an ended session does nothing.
                const std::weak_ptr<ZovavuTailscaleSSHConnection> weak = session;
                // Each time the socket has written bytes, the session is told how many still wait
                // to be sent.
                QObject::connect(target, &TunnelSocket::bytesWritten, target.data(), [weak, target] {
                    if (const auto running = weak.lock(); running && target) {
                        running->reportUnsent(0, target->bytesToWrite());
                    }
                });
                // Answered only when the session is in the map, so input sent after this reply
                // finds it in steerSSHSession().
                target->send(TunnelProtocol::reply(id, {}));
            } catch (const ZovavuCommandError& refusal) {
                refuse(target, refusal);
            }
        });
}

void ExtensionConnectionSessions::steerSSHSession(TunnelSocket* socket, const QString& method, const QJsonObject& params)
{
    // This copy keeps the session in existence until the function ends, even when the last branch
    // takes it out of the map.
    const auto session = m_sshSessions.value(socket);
    if (!session) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("No SSH session runs on this connection."));
    }
    // Any method other than input and resize ends the session, so a new SSH method needs a branch
    // of its own before the last one.
    if (method == TailscaleSSHCodec::inputMethod) {
        session->sendInput(TailscaleSSHCodec::decodeBytes(params));
    } else if (method == TailscaleSSHCodec::resizeMethod) {
        const auto size = TailscaleSSHCodec::decodeResize(params);
        session->resize(size.columns, size.rows, size.widthPixels, size.heightPixels);
    } else {
        // Its thread ends and frees the session's objects before this returns.
        m_sshSessions.remove(socket);
    }
}

// Removing an absent key does nothing, so a connection that held none of the three kinds can be
// forgotten in the same way.
void ExtensionConnectionSessions::forget(TunnelSocket* socket)
{
    m_subscriptions.remove(socket);
    m_tests.remove(socket);
    m_sshSessions.remove(socket);
}

// Run by the destructor too; a call after an earlier one finds the maps empty.
void ExtensionConnectionSessions::clear()
{
    m_sshSessions.clear();
    m_tests.clear();
    m_subscriptions.clear();
}

} // namespace kelvra
