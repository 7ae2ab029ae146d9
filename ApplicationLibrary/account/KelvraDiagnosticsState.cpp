/*
 * Remembers the latest DNS failure and traffic counters for display and passes them to the
 * diagnostics log. Failures are logged each time, traffic only at intervals, while the fields are
 * updated on every call.
 */
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/core/SharedInstance.h"

#include <QDateTime>

namespace kelvra {

KelvraDiagnosticsState& KelvraDiagnosticsState::shared()
{
    return SharedInstance<KelvraDiagnosticsState>::get("KelvraDiagnosticsState");
}

void KelvraDiagnosticsState::recordDnsFailure(const QString& reason)
{
    // The field keeps the reason as given; only the journal's copy passes through redaction.
    lastDnsError = reason;
    KelvraDiagnosticsLogger::log(QStringLiteral("dns"), QStringLiteral("dns_query_failed reason=") + reason);
}

void KelvraDiagnosticsState::recordTraffic(qint64 tx, qint64 rx)
{
    txBytes = tx;
    rxBytes = rx;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The counters are already updated here, so trafficSummary() stays current between log lines.
    // A call 59999 ms after the last line logs nothing, one at 60000 ms does.
    if (now - lastTrafficSnapshotAtMs < 60000) {
        return;
    }
    lastTrafficSnapshotAtMs = now;
    KelvraDiagnosticsLogger::log(QStringLiteral("traffic"),
        QStringLiteral("traffic_snapshot tx=") + QString::number(tx) + QStringLiteral(" rx=") + QString::number(rx));
}

QString KelvraDiagnosticsState::trafficSummary() const
{
    if (!txBytes || !rxBytes) {
        return QStringLiteral("Unknown");
    }
    return QStringLiteral("tx=") + QString::number(*txBytes) + QStringLiteral(" rx=") + QString::number(*rxBytes);
}

QString KelvraDiagnosticsState::displayValue(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("Unknown");
}

} // namespace kelvra
