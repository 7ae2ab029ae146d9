/*
 * Takes each connection through a first request, a queue for its address and a secret check,
 * ending in peerAuthenticated or a refusal. admit() waits for one request, receiveFirst() turns it
 * into an Attempt in m_waiting, and checkWaiting() works through the queues, calling check() or
 * tooLate() and setting one timer for the soonest moment anything is due. m_limit says when a
 * check may run, and check() reports the outcome back to it. Sockets can go away while they wait,
 * so an Attempt holds a QPointer.
 */
#include "Library/tunnel/RemoteControlGate.h"

#include "Library/core/Sha256.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace kelvra {
namespace {

using Clock = RemoteControlFailureLimit::Clock;

const SystemLog kRemoteControlGateLog("RemoteControlGate");
constexpr std::chrono::seconds kRefusalDelay(1);

} // namespace

void RemoteControlGate::refuse(const QPointer<TunnelSocket>& socket, qint64 id, int code, const QString& description)
{
    if (socket) {
        socket->send(TunnelProtocol::errorReply(id, QStringLiteral("KelvraTunnel"), code, description));
        socket->close();
    }
}

RemoteControlGate::RemoteControlGate(QByteArray secret, QObject* parent)
    : QObject(parent)
    , m_secret(std::move(secret))
{
    // One timer serves all the queues; a checkWaiting() pass starts it again if an attempt still
    // has to wait.
    m_nextCheck.setSingleShot(true);
    QObject::connect(&m_nextCheck, &QTimer::timeout, this, &RemoteControlGate::checkWaiting);
}

bool RemoteControlGate::sameSecret(const QByteArray& given, const QByteArray& expected)
{
    // Digests have one length, so the loop's time tells nothing about either secret.
    const QByteArray a = Sha256::digest(given);
    const QByteArray b = Sha256::digest(expected);
    // Gathers the differing bits of every byte pair without an early exit, so it ends as 0 only if
    // all pairs match.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    // Two empty secrets have equal digests, so the empty case has to be refused on its own.
    return difference == 0 && !expected.isEmpty();
}

bool RemoteControlGate::hasGuessed(const QString& address) const { return m_limit.hasFailures(address, Clock::now()); }

void RemoteControlGate::admit(TunnelSocket* socket, const QString& address)
{
    // Until the peer is known, a frame larger than an authentication is not even buffered.
    socket->limitFrames(kMaxFirstFrameBytes);
    QObject::connect(socket, &TunnelSocket::closed, socket, &QObject::deleteLater);
    // With the socket as context, the timer dies with it. The property is set in check() on
    // success, so a peer whose secret is still queued is closed here too.
    QTimer::singleShot(authenticationLimit, socket, [socket] {
        if (!socket->property("authenticated").toBool()) {
            kRemoteControlGateLog.warning(QStringLiteral("closing a remote peer that did not authenticate in time"));
            socket->close();
        }
    });
    // The same limit as the timer above, carried along so that checkWaiting() can answer before
    // that timer closes the socket.
    const auto deadline = Clock::now() + authenticationLimit;
    // The handler must disconnect itself, but its connection exists only once connect() has
    // returned; the shared pointer lets it be filled in afterwards.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = QObject::connect(socket, &TunnelSocket::requestReceived, this,
        [this, socket, address, deadline, first](qint64 id, const QString& method, const QJsonObject& params) {
            QObject::disconnect(*first);
            receiveFirst(socket, address, id, method, params, deadline);
        });
}

void RemoteControlGate::receiveFirst(TunnelSocket* socket, const QString& address, qint64 id, const QString& method,
    const QJsonObject& params, Clock::time_point deadline)
{
    if (method != QLatin1String("remote.authenticate")) {
        kRemoteControlGateLog.warning(QStringLiteral("a remote peer asked for something before authenticating; closed"));
        Q_EMIT peerRefused(socket);
        refuse(socket, id, TunnelError::authenticationFailed, QStringLiteral("Authenticate first."));
        return;
    }
    // A missing or non-string "secret" becomes an empty one, which is queued like others and
    // counts as wrong.
    Attempt attempt { socket, id, params.value(QLatin1String("secret")).toString().toUtf8(), deadline,
        std::make_shared<QMetaObject::Connection>() };
    *attempt.impatience = QObject::connect(socket, &TunnelSocket::requestReceived, this, [this, socket](qint64 next) {
        kRemoteControlGateLog.warning(QStringLiteral("a remote peer asked for more before its authentication was answered; closed"));
        Q_EMIT peerRefused(socket);
        refuse(socket, next, TunnelError::authenticationFailed, QStringLiteral("Wait for the answer to the authentication."));
    });
    m_waiting[address].push_back(std::move(attempt));
    Q_EMIT secretGiven(socket);
    checkWaiting();
}

void RemoteControlGate::checkWaiting()
{
    // Read once, so that the whole pass judges by the same moment.
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> earliest;
    // A check hands a socket on and may close others: each step looks its queue up again.
    for (const QString& address : m_waiting.keys()) {
        for (;;) {
            const auto queue = m_waiting.find(address);
            if (queue == m_waiting.end() || queue->empty()) {
                m_waiting.remove(address);
                break;
            }
            Attempt& next = queue->front();
            // Peers that left while waiting are skipped without using up a check.
            if (!next.socket || !next.socket->isOpen()) {
                queue->pop_front();
                continue;
            }
            // With 6 s left to the deadline, a wait of 4 s sets the timer for the check, while a
            // wait of 30 s sets it for the refusal in 5 s, one second before the deadline.
            const Clock::time_point allowed = m_limit.allowedAt(address, now);
            if (allowed > now && allowed <= next.deadline) {
                earliest = std::min(earliest.value_or(allowed), allowed);
                break;
            }
            // Too late for a check: answered a moment before its time runs out.
            const Clock::time_point answerAt = next.deadline - kRefusalDelay;
            if (allowed > next.deadline && now < answerAt) {
                earliest = std::min(earliest.value_or(answerAt), answerAt);
                break;
            }
            // `next` refers into the queue, so the attempt is moved out before the pop destroys
            // that entry.
            const Attempt attempt = std::move(next);
            queue->pop_front();
            if (allowed <= now) {
                // A wrong secret pushes the allowed moment past `now`, so the next attempt in this
                // queue waits; a right one clears the failures and the loop goes straight on.
                check(address, attempt, now);
            } else {
                tooLate(attempt, allowed - now);
            }
        }
    }
    if (earliest) {
        // Rounded up, since a wait cut short would end before the check is allowed.
        m_nextCheck.start(std::chrono::ceil<std::chrono::milliseconds>(*earliest - now));
    }
}

void RemoteControlGate::tooLate(const Attempt& attempt, Clock::duration wait)
{
    QObject::disconnect(*attempt.impatience);
    kRemoteControlGateLog.warning(QStringLiteral("refused a remote peer unheard: wrong secrets came before it"));
    Q_EMIT peerRefused(attempt.socket);
    // The wait is rounded up as well: 2.3 seconds are reported as 3.
    refuse(attempt.socket, attempt.id, TunnelError::tooManyAttempts,
        QStringLiteral("Too many wrong secrets were given; try again in %1 seconds.")
            .arg(std::chrono::ceil<std::chrono::seconds>(wait).count()));
}

void RemoteControlGate::check(const QString& address, const Attempt& attempt, Clock::time_point now)
{
    QObject::disconnect(*attempt.impatience);
    TunnelSocket* socket = attempt.socket;
    if (!sameSecret(attempt.secret, m_secret)) {
        m_limit.failed(address, now);
        kRemoteControlGateLog.warning(QStringLiteral("a remote peer gave a wrong secret; closing after a delay"));
        Q_EMIT peerRefused(socket);
        // The attempt is gone when the timer fires, so the pointer and id are copied; if the
        // socket goes first, the timer goes with it.
        QTimer::singleShot(kRefusalDelay, socket, [this, target = attempt.socket, id = attempt.id] {
            refuse(target, id, TunnelError::authenticationFailed, QStringLiteral("The secret is wrong."));
        });
        Q_EMIT guessedWrong(address);
        return;
    }
    m_limit.succeeded(address);
    // The property disarms the time limit set in admit(). The frame limit is raised before the
    // reply, because the peer may send full-sized requests as soon as it has the answer.
    socket->setProperty("authenticated", true);
    socket->limitFrames(TunnelProtocol::kMaxFrameBytes);
    socket->send(TunnelProtocol::reply(attempt.id, {}));
    kRemoteControlGateLog.info(QStringLiteral("a remote peer authenticated"));
    Q_EMIT peerAuthenticated(socket);
}

} // namespace kelvra
