/*
 * Holds the launch arguments against two fixed lists, one matched whole and one by its beginning,
 * and stops at the first hit.
 */
#include "ApplicationLibrary/regions/KelvraLatencyTestMode.h"

namespace kelvra::KelvraLatencyTestMode {

bool isActive(const QStringList& arguments)
{
    static const QStringList exact { QStringLiteral("-KELVRA_URLTEST_POC=sweden"), QStringLiteral("-KELVRA_URLTEST_SEQUENCE_POC"),
        QStringLiteral("-KELVRA_REALITY_TLS_POC") };
    static const QStringList prefixes { QStringLiteral("-KELVRA_LATENCY_HARNESS="), QStringLiteral("-KELVRA_URLTEST_PRODUCTION_POC="),
        QStringLiteral("-KELVRA_SERVER_RESPONSE_POC=") };
    for (const QString& argument : arguments) {
        // Compared whole and case-sensitively: "-KELVRA_URLTEST_POC=" followed by anything but
        // "sweden" does not count.
        if (exact.contains(argument)) {
            return true;
        }
        for (const QString& prefix : prefixes) {
            if (argument.startsWith(prefix)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace kelvra::KelvraLatencyTestMode
