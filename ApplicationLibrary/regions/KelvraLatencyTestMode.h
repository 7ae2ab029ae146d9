#pragma once
// The launch arguments that switch the region manager's latency measurement off, so a
// harness can drive the probe or the tunnel without the manager measuring alongside.

#include <QStringList>

namespace kelvra::KelvraLatencyTestMode {

// True when any argument is "-KELVRA_URLTEST_POC=sweden", "-KELVRA_URLTEST_SEQUENCE_POC" or
// "-KELVRA_REALITY_TLS_POC", or begins with "-KELVRA_LATENCY_HARNESS=",
// "-KELVRA_URLTEST_PRODUCTION_POC=" or "-KELVRA_SERVER_RESPONSE_POC=".
bool isActive(const QStringList& arguments);

} // namespace kelvra::KelvraLatencyTestMode
