/*
 * Holds at most one subscribed socket to an engine and retries a failed connection for a limited
 * number of rounds. open() starts the coroutine run() under a new m_attempt number. close() and
 * the destructor raise that number, and run() compares it after each wait, so an outdated run ends
 * without touching the state of a later one.
 */
#include "Library/tunnel/CommandStreamLink.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>

namespace kelvra {
namespace {

const SystemLog kCommandStreamLinkLog("CommandStreamLink");
constexpr int kConnectAttempts = 10;
// Ten rounds have nine pauses between them, 1.8 seconds in all, on top of the time the attempts
// themselves take.
constexpr std::chrono::milliseconds kRetryDelay(200);

} // namespace

CommandStreamLink::CommandStreamLink(QObject* parent) : QObject(parent) {}

// A QPointer is cleared only once ~QObject runs, so a run resumed while the members are being
// destroyed is stopped by the number instead.
CommandStreamLink::~CommandStreamLink() { ++m_attempt; }

void CommandStreamLink::open(std::optional<RemoteServer> target, QJsonObject request)
{
    if (m_connected || m_connecting) {
        return;
    }
    setConnecting(true);
    setFailure(std::nullopt);
    run(++m_attempt, std::move(target), std::move(request));
}

void CommandStreamLink::close()
{
    ++m_attempt;
    setConnecting(false);
    // reset() empties m_socket before deleting the socket, so a closed signal sent during the
    // deletion no longer matches and lost() is not emitted.
    m_socket.reset();
    setConnected(false);
}

QCoro::Task<void> CommandStreamLink::run(quint64 attempt, std::optional<RemoteServer> target, QJsonObject request)
{
    QPointer<CommandStreamLink> self(this);
    std::optional<Failure> failure;
    for (int round = 0; round < kConnectAttempts; ++round) {
        if (round > 0) {
            co_await sleepFor(kRetryDelay);
        }
        if (!self || m_attempt != attempt) {
            co_return;
        }
        try {
            auto socket = !target ? co_await TunnelSocket::connectToHost(std::chrono::seconds(2))
                                  : co_await TunnelSocket::connectToRemote(*target, std::chrono::seconds(5));
            if (!self || m_attempt != attempt) {
                co_return;
            }
            TunnelSocket* raw = socket.get();
            // Connected before the subscription is sent, so events that arrive ahead of its reply
            // are passed on too.
            QObject::connect(raw, &TunnelSocket::eventReceived, this, &CommandStreamLink::eventReceived);
            QObject::connect(raw, &TunnelSocket::closed, this, [this, raw] {
                if (m_socket.get() == raw) {
                    // The socket is still emitting closed, so its deletion has to wait for the
                    // event loop.
                    m_socket.release()->deleteLater();
                    Q_EMIT lost();
                    setConnected(false);
                }
            });
            m_socket = std::move(socket);
            co_await raw->call(QStringLiteral("command.subscribe"), request, std::chrono::seconds(5));
            if (!self || m_attempt != attempt) {
                co_return;
            }
            // The socket may have closed by now. Connected is set before connecting is cleared, so
            // a successful open has no moment with both false.
            setConnected(m_socket && m_socket->isOpen());
            setConnecting(false);
            co_return;
        } catch (const std::exception& error) {
            if (!self || m_attempt != attempt) {
                co_return;
            }
            m_socket.reset();
            const auto* tunnelError = dynamic_cast<const TunnelError*>(&error);
            failure = Failure { tunnelError ? TunnelError::Code(tunnelError->code()) : TunnelError::notRunning, describeError(error) };
            // A refused certificate or secret stays refused; asking again only repeats it.
            if (failure->code == TunnelError::tlsFailed || failure->code == TunnelError::authenticationFailed) {
                kCommandStreamLinkLog.warning(QStringLiteral("remote engine refused: %1").arg(describeError(error)));
                break;
            }
            if (round == kConnectAttempts - 1) {
                kCommandStreamLinkLog.info(QStringLiteral("cannot connect to the engine: %1").arg(describeError(error)));
            }
        }
    }
    if (self && m_attempt == attempt) {
        // Set before connecting ends, so a listener to connectingChanged can already read the
        // reason, which is that of the last round.
        setFailure(failure);
        setConnecting(false);
    }
}

void CommandStreamLink::setFailure(std::optional<Failure> failure)
{
    if (m_failure != failure) {
        m_failure = std::move(failure);
        Q_EMIT failureChanged();
    }
}

void CommandStreamLink::setConnecting(bool connecting)
{
    if (m_connecting != connecting) {
        m_connecting = connecting;
        Q_EMIT connectingChanged();
    }
}

void CommandStreamLink::setConnected(bool connected)
{
    if (m_connected != connected) {
        m_connected = connected;
        Q_EMIT connectedChanged();
    }
}

} // namespace kelvra
