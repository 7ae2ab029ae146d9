// The latency-probe lines of early failures and of answers of the tunnel host, as the
// diagnostics journal keeps them.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"
#include "tests/probing/ProbingTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Host, port and ids have distinct values, so a field filled from the wrong member shows up. The
// space in the region name tests how the line writes it.
KelvraLatencyProbeRequest request()
{
    return { QStringLiteral("de-1"), QStringLiteral("Germany North"), QStringLiteral("de1.example.net"), 443, 2000,
        QStringLiteral("batch-1"), QStringLiteral("probe-1"), QStringLiteral("gen-1") };
}

// The fields of the last latency-probe line of the journal.
test::ProbeLineFields lastLineFields()
{
    const QList<test::ProbeLineFields> lines = test::latencyProbeLines();
    // The journal may hold lines of earlier tests, so the newest one counts. If there is none, the
    // empty list fails the check for 24 fields.
    return lines.isEmpty() ? test::ProbeLineFields() : lines.last();
}

QString value(const test::ProbeLineFields& fields, const char* key) { return test::fieldValue(fields, key); }

} // namespace

TEST(LatencyProbeLogLine, EarlyFailureHasAllTwentyFourFields)
{
    // The line goes through the logger and is read back from the journal, so the checks cover what
    // is really kept, not just the text that was built.
    KelvraDiagnosticsLogger::logLatencyProbe(
        KelvraLatencyProbeLogLine::earlyFailure(request(), QStringLiteral("app"), QStringLiteral("off"), QStringLiteral("no_physical_network")));
    const auto fields = lastLineFields();
    ASSERT_EQ(fields.size(), 24);
    QStringList keys;
    for (const auto& field : fields) {
        keys.append(field.first);
    }
    // Joining the keys checks their order along with their names; a swapped pair fails here
    // although the count is still 24.
    EXPECT_EQ(keys.join(QLatin1Char(' ')),
        QStringLiteral("region_id region_name requested_host resolved_ips requested_port actual_remote local_endpoint probe_owner "
                       "interface_type interface_name vpn path_interface_type path_interface_name path_vpn probe_batch_id probe_id "
                       "measurement_generation start_ns connection_start_ns end_ns state_events measured_ms result reason"));
    EXPECT_EQ(value(fields, "region_name"), QStringLiteral("Germany_North"));
    // Nothing was resolved or connected, and each kind of field has its own mark for that: "-" for
    // empty lists, "none" for the remote and the interface, "unknown" for the local endpoint and
    // the path, "nil" for missing numbers.
    EXPECT_EQ(value(fields, "resolved_ips"), QStringLiteral("-"));
    EXPECT_EQ(value(fields, "actual_remote"), QStringLiteral("none"));
    EXPECT_EQ(value(fields, "local_endpoint"), QStringLiteral("unknown"));
    EXPECT_EQ(value(fields, "probe_owner"), QStringLiteral("app"));
    EXPECT_EQ(value(fields, "interface_type"), QStringLiteral("none"));
    EXPECT_EQ(value(fields, "path_vpn"), QStringLiteral("unknown"));
    EXPECT_EQ(value(fields, "connection_start_ns"), QStringLiteral("nil"));
    EXPECT_EQ(value(fields, "state_events"), QStringLiteral("-"));
    EXPECT_EQ(value(fields, "measured_ms"), QStringLiteral("nil"));
    EXPECT_EQ(value(fields, "result"), QStringLiteral("failure"));
    EXPECT_EQ(value(fields, "reason"), QStringLiteral("no_physical_network"));
    // An early failure has no duration, so one moment serves as both start and end. The next check
    // also rules out a text that is no number, since toULongLong() would give 0 for it.
    EXPECT_EQ(value(fields, "start_ns"), value(fields, "end_ns"));
    EXPECT_GT(value(fields, "start_ns").toULongLong(), 0u);
}

TEST(LatencyProbeLogLine, ExtensionAnswerFallsBackToTheRequest)
{
    // endNs, actualRemote and localEndpoint are left unset at first, so that the line has to use
    // its substitutes; they are filled in for the second round.
    KelvraLatencyProbeResponse answer;
    // The answer claims success, but the call below passes false. The line must follow the
    // caller's verdict and read "failure", while the measured 42 ms are still shown.
    answer.succeeded = true;
    answer.startNs = 100;
    answer.connectionStartNs = 150;
    // Stands in for the end time as long as endNs is unset: the first line ends at 900, the second
    // at 950 because endNs then takes precedence.
    answer.alternativeEndNs = 900;
    answer.stateEvents = { { QStringLiteral("preparing"), 150 }, { QStringLiteral("ready"), 880 } };
    answer.latencyMs = 42;
    answer.pathInterfaceType = QStringLiteral("wiredEthernet");
    answer.pathInterfaceName = QStringLiteral("eth0");
    answer.resolvedAddresses = { QStringLiteral("203.0.113.7"), QStringLiteral("2001:db8::7") };
    answer.pathUsesVPN = true;
    // These ids deliberately differ from those of the request, which is the mismatch the reason
    // below reports.
    answer.batchID = QStringLiteral("another-batch");
    answer.probeID = QStringLiteral("another-probe");
    answer.measurementGeneration = QStringLiteral("another-gen");

    KelvraDiagnosticsLogger::logLatencyProbe(
        KelvraLatencyProbeLogLine::extensionAnswer(request(), answer, false, QStringLiteral("probe_correlation_mismatch")));
    const auto fields = lastLineFields();
    ASSERT_EQ(fields.size(), 24);
    // The addresses are joined with an underscore in the order of the answer.
    EXPECT_EQ(value(fields, "resolved_ips"), QStringLiteral("203.0.113.7_2001:db8::7"));
    // Without an actual remote, the requested host and port are written together instead.
    EXPECT_EQ(value(fields, "actual_remote"), QStringLiteral("de1.example.net:443"));
    EXPECT_EQ(value(fields, "local_endpoint"), QStringLiteral("unknown"));
    EXPECT_EQ(value(fields, "probe_owner"), QStringLiteral("extension"));
    // The interface is "none" although the answer names eth0: that name describes the path and
    // appears only in the path fields.
    EXPECT_EQ(value(fields, "interface_name"), QStringLiteral("none"));
    EXPECT_EQ(value(fields, "vpn"), QStringLiteral("on"));
    EXPECT_EQ(value(fields, "path_interface_type"), QStringLiteral("wiredEthernet"));
    EXPECT_EQ(value(fields, "path_vpn"), QStringLiteral("on"));
    // Always the request's ids, whatever the answer carries.
    EXPECT_EQ(value(fields, "probe_batch_id"), QStringLiteral("batch-1"));
    EXPECT_EQ(value(fields, "probe_id"), QStringLiteral("probe-1"));
    EXPECT_EQ(value(fields, "measurement_generation"), QStringLiteral("gen-1"));
    EXPECT_EQ(value(fields, "start_ns"), QStringLiteral("100"));
    EXPECT_EQ(value(fields, "connection_start_ns"), QStringLiteral("150"));
    EXPECT_EQ(value(fields, "end_ns"), QStringLiteral("900"));
    // Each pair becomes name_time and the pairs are joined the same way, the format eventNames()
    // in the handshake tests takes apart again.
    EXPECT_EQ(value(fields, "state_events"), QStringLiteral("preparing_150_ready_880"));
    EXPECT_EQ(value(fields, "measured_ms"), QStringLiteral("42"));
    EXPECT_EQ(value(fields, "result"), QStringLiteral("failure"));
    EXPECT_EQ(value(fields, "reason"), QStringLiteral("probe_correlation_mismatch"));

    answer.endNs = 950;
    answer.actualRemote = QStringLiteral("203.0.113.7:443");
    answer.localEndpoint = QStringLiteral("192.0.2.10:50000");
    KelvraLatencyProbeRequest linkInName = request();
    // A region name that looks like a server link could carry a secret into the journal, so the
    // whole value is replaced, not just a part of it. The capitals check that the scheme is
    // recognised in either case.
    linkInName.regionName = QStringLiteral("VLESS://secret@host");
    // The same answer with its gaps filled and the verdict true: the real values must now replace
    // the substitutes of the first line.
    KelvraDiagnosticsLogger::logLatencyProbe(KelvraLatencyProbeLogLine::extensionAnswer(linkInName, answer, true, QStringLiteral("tcp_handshake")));
    const auto second = lastLineFields();
    EXPECT_EQ(value(second, "region_name"), QStringLiteral("[redacted]"));
    EXPECT_EQ(value(second, "end_ns"), QStringLiteral("950"));
    EXPECT_EQ(value(second, "actual_remote"), QStringLiteral("203.0.113.7:443"));
    EXPECT_EQ(value(second, "local_endpoint"), QStringLiteral("192.0.2.10:50000"));
    EXPECT_EQ(value(second, "result"), QStringLiteral("success"));
}
