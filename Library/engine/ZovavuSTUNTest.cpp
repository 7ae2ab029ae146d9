/*
 * Measures how a STUN server sees this host and, when the server names a second address,
 * classifies the NAT in between. The start method passes begin() a callback that builds a
 * StunRunner, whose measure() resolves the server text, binds one UDP socket and runs its
 * transactions one after another. A transaction waits in place for its answer, so the work belongs
 * on a thread that may block. Failures are thrown as StunFailure and end in run(), which turns
 * them into an onError call. Reports go out under the state's mutex and are dropped once the
 * cancelled flag is set.
 */
#include "Library/engine/ZovavuSTUNTest.h"

#include "Library/engine/ZovavuSTUNMessage.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>


namespace kelvra {

using namespace ZovavuSTUNMessage;

namespace {

constexpr quint16 defaultPort = 3478;
constexpr int firstRetransmitMs = 250;
constexpr int transmissions = 4;
constexpr int lastWaitMs = 1500;
constexpr int pollMs = 50;

// Thrown to leave the test early from any depth. The message is empty when the reason is a cancel,
// since run() then has nothing to report.
struct StunFailure {
    std::optional<QString> message;
};

struct Answer {
    Message message;
    // Counted from the first send, not from the resend that was answered, and never below 1.
    qint64 roundTripMs = 0;
};

} // namespace

QString ZovavuSTUNDefaultServer() { return qEnvironmentVariable("KELVRA_STUN_SERVER"); }

QString ZovavuFormatNATMapping(qint32 mapping)
{
    switch (mapping) {
    case ZovavuNATMappingEndpointIndependent:
        return QStringLiteral("Endpoint Independent");
    case ZovavuNATMappingAddressDependent:
        return QStringLiteral("Address Dependent");
    case ZovavuNATMappingAddressAndPortDependent:
        return QStringLiteral("Address and Port Dependent");
    // Also reached with 0, the value a behaviour keeps while it is not determined.
    default:
        return QStringLiteral("Unknown");
    }
}

// The filtering codes name the same three behaviours as the mapping codes.
QString ZovavuFormatNATFiltering(qint32 filtering) { return ZovavuFormatNATMapping(filtering); }

namespace {

class StunRunner {
public:
    StunRunner(std::shared_ptr<ZovavuToolTest::State> state, std::shared_ptr<ZovavuSTUNTestHandler> handler)
        : m_state(std::move(state))
        , m_handler(std::move(handler))
    {
    }

    void run(const QString& server)
    {
        try {
            measure(server);
        } catch (const StunFailure& failure) {
            QMutexLocker lock(&m_state->mutex);
            if (!m_state->cancelled) {
                m_handler->onError(failure.message);
            }
        }
    }

private:
    bool cancelled() const { return m_state->cancelled.load(); }

    // The state's mutex is held while a report is delivered, so a cancel waits for it.

    static Endpoint resolve(const QString& text)
    {
        QString host = text.trimmed();
        quint16 port = defaultPort;
        if (host.isEmpty()) {
            throw StunFailure { QStringLiteral("No STUN server is set.") };
        }
        // Null means that no port was written and the default stays. An empty but non-null text,
        // as from "[::1]:", goes through the number check below and is refused.
        QString portText;
        if (host.startsWith(QLatin1Char('['))) {
            const qsizetype close = host.indexOf(QLatin1Char(']'));
            if (close < 0 || (close + 1 < host.size() && host.at(close + 1) != QLatin1Char(':'))) {
                throw StunFailure { QStringLiteral("Invalid STUN server: %1").arg(text) };
            }
            // For "[::1]" the bracket is at 4 and the size is 5, so mid(6) starts past the end and
            // yields a null string. For "[::1]:99" it yields "99".
            portText = host.mid(close + 2);
            host = host.mid(1, close - 1);
        } else if (host.count(QLatin1Char(':')) == 1) {
            // Exactly one colon means "host:port". Text with more colons and no brackets, such as
            // "::1", is taken whole as an IPv6 literal, because its last colon could not be told
            // from a port separator.
            portText = host.section(QLatin1Char(':'), 1);
            host = host.section(QLatin1Char(':'), 0, 0);
        }
        if (!portText.isNull()) {
            bool ok = false;
            const uint value = portText.toUInt(&ok);
            if (!ok || value == 0 || value > 65535) {
                throw StunFailure { QStringLiteral("Invalid STUN server: %1").arg(text) };
            }
            port = quint16(value);
        }
        // A literal address is used as it stands; only other text costs a blocking name lookup.
        QHostAddress address(host);
        if (address.isNull()) {
            const QHostInfo info = QHostInfo::fromName(host);
            for (const QHostAddress& candidate : info.addresses()) {
                // Takes the first candidate, then lets the first IPv4 one replace it. For the list
                // v6a, v4a, v4b the result is v4a; with IPv6 addresses alone it is the first of
                // them.
                if (address.isNull() || (candidate.protocol() == QAbstractSocket::IPv4Protocol && address.protocol() != QAbstractSocket::IPv4Protocol)) {
                    address = candidate;
                }
            }
            if (address.isNull()) {
                throw StunFailure { QStringLiteral("Cannot resolve the STUN server %1: %2").arg(host, info.errorString()) };
            }
        }
        return { address, port };
    }

    void report(const ZovavuSTUNTestProgress& progress)
    {
        // The flag is read after the lock is taken. Read before it, a cancel could slip in between
        // the check and the call.
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->cancelled) {
            m_handler->onProgress(progress);
        }
    }

    // One Binding transaction: sent again as the retransmission schedule says until an answer
    // with its transaction id arrives from `expectedFrom`.
    std::optional<Answer> transact(const Endpoint& to, quint32 changeFlags, const Endpoint& expectedFrom)
    {
        // All resends share this id, so a late answer to an earlier send still counts, while
        // leftovers of a previous transaction on the same socket do not match.
        const QByteArray id = newTransactionID();
        const QByteArray datagram = request(id, changeFlags);
        QElapsedTimer clock;
        clock.start();
        qint64 deadline = 0;
        int interval = firstRetransmitMs;
        for (int sent = 0; sent < transmissions; ++sent) {
            m_socket.writeDatagram(datagram, to.address, to.port);
            // Deadlines add up from the start of the clock: sends happen at about 0, 250, 750 and
            // 1750 ms, and the last wait ends at 3250 ms.
            deadline += sent + 1 < transmissions ? interval : lastWaitMs;
            interval *= 2;
            while (clock.elapsed() < deadline) {
                if (cancelled()) {
                    throw StunFailure {};
                }
                m_socket.waitForReadyRead(int(std::min<qint64>(pollMs, deadline - clock.elapsed())));
                while (m_socket.hasPendingDatagrams()) {
                    const QNetworkDatagram received = m_socket.receiveDatagram(64 * 1024);
                    const Endpoint sender { received.senderAddress(), quint16(received.senderPort()) };
                    const auto message = parse(received.data());
                    // A datagram that fails a check is skipped without ending the wait. Requiring
                    // the mapped address here is what lets measure() dereference it unchecked.
                    if (!message || message->type != bindingSuccess || message->transactionID != id || !message->mapped
                        || !(sender == expectedFrom)) {
                        continue;
                    }
                    return Answer { *message, std::max<qint64>(1, clock.elapsed()) };
                }
            }
        }
        return std::nullopt;
    }

    // True when the mapped endpoint is this socket's own port on one of the host's addresses,
    // meaning that nothing translated it on the way.
    bool isLocal(const Endpoint& endpoint) const
    {
        if (endpoint.port != m_socket.localPort()) {
            return false;
        }
        const auto addresses = QNetworkInterface::allAddresses();
        return std::any_of(addresses.begin(), addresses.end(),
            [&](const QHostAddress& address) { return address.isEqual(endpoint.address, QHostAddress::TolerantConversion); });
    }

    void measure(const QString& serverText)
    {
        const Endpoint primary = resolve(serverText);
        // The socket's family has to match the server's address. Port 0 lets the system choose,
        // and the same local port then serves every transaction, without which the mapped
        // endpoints could not be compared.
        if (!m_socket.bind(primary.address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
            throw StunFailure { QStringLiteral("Cannot open a UDP socket: %1").arg(m_socket.errorString()) };
        }
        ZovavuSTUNTestProgress progress;
        report(progress);
        const auto binding = transact(primary, 0, primary);
        if (!binding) {
            throw StunFailure { QStringLiteral("The STUN server %1 did not answer in time.").arg(serverText.trimmed()) };
        }
        progress.externalAddr = binding->message.mapped->text();
        progress.latencyMs = qint32(std::min<qint64>(binding->roundTripMs, std::numeric_limits<qint32>::max()));
        report(progress);

        // Without an alternate address both behaviours stay 0 and the result is delivered after
        // the binding step alone.
        ZovavuSTUNTestResult result { progress.externalAddr, progress.latencyMs, 0, 0, binding->message.other.has_value() };
        if (result.natTypeSupported) {
            const Endpoint other = *binding->message.other;
            const Endpoint mapped = *binding->message.mapped;
            progress.phase = ZovavuSTUNPhaseNATMapping;
            report(progress);
            if (isLocal(mapped)) {
                // No translation was seen, so the further mapping requests are skipped.
                progress.natMapping = ZovavuNATMappingEndpointIndependent;
            } else if (const auto second = transact({ other.address, primary.port }, 0, { other.address, primary.port })) {
                // The second request changes only the destination address. The same mapping as
                // before means it does not depend on the destination; otherwise a third request
                // changes the port as well, and equality with the second tells address from
                // address and port. If either request gets no answer, the mapping stays 0.
                if (*second->message.mapped == mapped) {
                    progress.natMapping = ZovavuNATMappingEndpointIndependent;
                } else if (const auto third = transact(other, 0, other)) {
                    progress.natMapping = *third->message.mapped == *second->message.mapped ? ZovavuNATMappingAddressDependent
                                                                                            : ZovavuNATMappingAddressAndPortDependent;
                }
            }
            report(progress);

            progress.phase = ZovavuSTUNPhaseNATFiltering;
            report(progress);
            // Asks the server to answer from its other address and port, then from its other port
            // only. Here silence is a finding and not an error: two timeouts lead to the strictest
            // class, after about 6.5 s of waiting.
            if (transact(primary, changeIP | changePort, other)) {
                progress.natFiltering = ZovavuNATFilteringEndpointIndependent;
            } else if (transact(primary, changePort, { primary.address, other.port })) {
                progress.natFiltering = ZovavuNATFilteringAddressDependent;
            } else {
                progress.natFiltering = ZovavuNATFilteringAddressAndPortDependent;
            }
            report(progress);
            result.natMapping = progress.natMapping;
            result.natFiltering = progress.natFiltering;
        }
        QMutexLocker lock(&m_state->mutex);
        if (!m_state->cancelled) {
            m_handler->onResult(result);
        }
    }

    std::shared_ptr<ZovavuToolTest::State> m_state;
    std::shared_ptr<ZovavuSTUNTestHandler> m_handler;
    QUdpSocket m_socket;
};

} // namespace

void ZovavuSTUNTest::start(const QString& server, std::shared_ptr<ZovavuSTUNTestHandler> handler)
{
    // The runner is built inside the callback so that its socket is created on the thread that
    // uses it. Capturing the handler keeps it alive for the whole run.
    begin(QStringLiteral("STUN test"), handler, [server, handler](std::shared_ptr<State> state) {
        StunRunner runner(std::move(state), handler);
        runner.run(server);
    });
}

std::shared_ptr<ZovavuSTUNTest> ZovavuNewSTUNTest() { return std::make_shared<ZovavuSTUNTest>(); }

} // namespace kelvra
