#pragma once
// How a latency result was obtained: the status word the measurement gave, kept as it came
// for the journal, and what the screens and the region choice act on, read from that word
// once when the result is made. Words nobody acts on (the URL-test and cancellation words)
// are `other`.

#include <QString>

#include <optional>

namespace kelvra {

class KelvraLatencyStatus {
public:
    enum class Kind {
        tcpHandshake,            // "tcp_handshake": the server's own handshake time
        tcpInterceptorSuspected, // "tcp_interceptor_suspected": answered too fast to be the server
        authenticatedHttps,      // "authenticated_https": measured through the profile's outbound
        authenticatedProbeFailed, // "authenticated_probe_failed": measured and failed
        unmeasured,              // "probe_unmeasured_…": the probe could not measure at all
        other,
    };

    static KelvraLatencyStatus fromText(QString text);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    bool operator==(const KelvraLatencyStatus&) const = default;

private:
    Kind m_kind = Kind::other;
    QString m_text;
};

// The status's word, or none: for the journal and for tests.
inline std::optional<QString> textOf(const std::optional<KelvraLatencyStatus>& status)
{
    return status ? std::optional(status->text()) : std::nullopt;
}

// Whether `status` is of `kind`; no status is of none.
inline bool isOfKind(const std::optional<KelvraLatencyStatus>& status, KelvraLatencyStatus::Kind kind)
{
    return status && status->kind() == kind;
}

} // namespace kelvra
