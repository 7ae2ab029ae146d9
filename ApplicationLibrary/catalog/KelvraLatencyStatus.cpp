/*
 * Classifies a status word once, when the status is made, so that later code compares kinds
 * instead of text. An unknown word keeps the default kind, other, and its text.
 */
#include "ApplicationLibrary/catalog/KelvraLatencyStatus.h"

namespace kelvra {

KelvraLatencyStatus KelvraLatencyStatus::fromText(QString text)
{
    KelvraLatencyStatus status;
    if (text == QLatin1String("tcp_handshake")) {
        status.m_kind = Kind::tcpHandshake;
    } else if (text == QLatin1String("tcp_interceptor_suspected")) {
        status.m_kind = Kind::tcpInterceptorSuspected;
    } else if (text == QLatin1String("authenticated_https")) {
        status.m_kind = Kind::authenticatedHttps;
    } else if (text == QLatin1String("authenticated_probe_failed")) {
        status.m_kind = Kind::authenticatedProbeFailed;
    } else if (text.startsWith(QLatin1String("probe_unmeasured_"))) {
        // The probe child may add reasons of its own behind the prefix.
        status.m_kind = Kind::unmeasured;
    }
    // Moved only after the comparisons above, which still read text.
    status.m_text = std::move(text);
    return status;
}

} // namespace kelvra
