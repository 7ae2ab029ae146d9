#pragma once
// The only texts a probe frame or a probe result may carry as its status.

#include <QString>

namespace kelvra::KelvraProbeStatus {

// Measured through the profile's own outbound; the frame carries the delay.
inline const QString authenticatedHttps = QStringLiteral("authenticated_https");
// Measured and failed: the region counts as unavailable.
inline const QString authenticatedProbeFailed = QStringLiteral("authenticated_probe_failed");
inline const QString unmeasuredInvalidProfile = QStringLiteral("probe_unmeasured_invalid_profile");
inline const QString unmeasuredService = QStringLiteral("probe_unmeasured_service");
inline const QString unmeasuredProcess = QStringLiteral("probe_unmeasured_process");
inline const QString unmeasuredCancelled = QStringLiteral("probe_unmeasured_cancelled");
inline const QString unmeasuredPhysicalNetwork = QStringLiteral("probe_unmeasured_physical_network");

// Any status with this prefix is accepted by the parent, so the child can add reasons.
inline const QString unmeasuredPrefix = QStringLiteral("probe_unmeasured_");

} // namespace kelvra::KelvraProbeStatus
