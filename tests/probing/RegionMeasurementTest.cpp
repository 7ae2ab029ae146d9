// The latency of one region: asking the running tunnel host (the real kelvra-system, or a
// scripted door for the states it cannot be made to show), reading its answer, and the
// application's own probe inside the test network when no connected host can be asked.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "Library/core/DomainError.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kelvra;
using namespace kelvra::KelvraLatencyService;

namespace {

using Kind = ExtensionProbeState::Kind;

// The request the answers are matched against. Its batch, probe and generation ids equal those in
// answer(), so an answer correlates unless a case changes one of them.
KelvraLatencyProbeRequest request()
{
    return { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("203.0.113.7"), 443, 2000, QStringLiteral("batch-1"),
        QStringLiteral("probe-1"), QStringLiteral("gen-1") };
}

// An answer that matches request(). The reason, the VPN flag and the endpoints keep their
// defaults, so cases set them where they matter. The start and end times are 8000 ns apart
// whatever latencyMs says; the figures the tests expect come from latencyMs alone.
KelvraLatencyProbeResponse answer(bool succeeded, std::optional<qint64> latencyMs)
{
    KelvraLatencyProbeResponse response;
    response.succeeded = succeeded;
    response.latencyMs = latencyMs;
    response.startNs = 1000;
    response.endNs = 9000;
    response.pathInterfaceType = QStringLiteral("wiredEthernet");
    response.pathInterfaceName = QStringLiteral("eth0");
    response.batchID = QStringLiteral("batch-1");
    response.probeID = QStringLiteral("probe-1");
    response.measurementGeneration = QStringLiteral("gen-1");
    return response;
}

// The "latency-probe" messages of the journal (not the 24-field lines), without their time.
QStringList probeMessages()
{
    const QString marker = QStringLiteral(" [latency-probe] ");
    QStringList messages;
    for (const QString& line : KelvraDiagnosticsLogger::lines()) {
        const qsizetype at = line.indexOf(marker);
        // Both kinds of line carry the marker; the ones with fields are told apart by starting
        // with region_id=. Cutting after the marker drops the time, which lets callers compare
        // whole messages.
        if (at >= 0 && !line.mid(at + marker.size()).startsWith(QLatin1String("region_id="))) {
            messages.append(line.mid(at + marker.size()));
        }
    }
    return messages;
}

// Declares "kpa" wired and counts every interface the lookup classifies.
std::shared_ptr<std::atomic<int>> countLookups()
{
    // The classifier stays installed after this function returns, so it shares ownership of the
    // counter. A caller may drop the returned pointer without leaving the classifier a dangling
    // one. The counter is atomic, so a lookup on another thread can count too.
    auto classified = std::make_shared<std::atomic<int>>(0);
    setInterfaceClassifier([classified](const QString& name) {
        ++*classified;
        // Any other name, loopback included, is declared not physical, which leaves the test
        // interface as the one candidate for the application's own probe.
        return name == test::testNetworkInterface ? PhysicalInterfaceType::wiredEthernet : PhysicalInterfaceType::other;
    });
    return classified;
}

// Runs one measurement to its end with the same ids that answer() carries, so a scripted answer
// correlates. The port is a qint64 so that out-of-range values such as 65536 reach the check under
// test instead of wrapping to 0 on the way.
KelvraLatencyResult measureWith(test::ScriptedTunnelControl& door, const QString& host, qint64 port, qint64 timeoutMs)
{
    return test::await(measureEndpoint(host, port, timeoutMs, QStringLiteral("de-1"), QStringLiteral("Germany"),
        QStringLiteral("batch-1"), QStringLiteral("probe-1"), QStringLiteral("gen-1"), door));
}

// The result when the host or port itself is refused. A profile whose link yields no usable
// endpoint has the same status but the text "Invalid vless URI", so comparing whole results tells
// the two refusals apart.
const KelvraLatencyResult kInvalidEndpoint = KelvraLatencyResult::unavailable(QStringLiteral("Invalid endpoint host"), QStringLiteral("invalid_endpoint"));

} // namespace

// Feeds answers straight to readProbeResponse, with no door or network involved, and checks its
// two outputs: the returned result and the one journal line it writes.
TEST(ExtensionProbe, ReadingAnAnswer)
{
    using Q = KelvraConnectionQuality;
    // Ids are compared exactly: "BATCH-1" does not match the requested "batch-1", even though only
    // the letter case differs.
    KelvraLatencyProbeResponse otherCase = answer(true, 42);
    otherCase.batchID = QStringLiteral("BATCH-1");
    // An answer from another generation is rejected although its batch and probe ids match and it
    // carries a good figure.
    KelvraLatencyProbeResponse otherGeneration = answer(true, 42);
    otherGeneration.measurementGeneration = QStringLiteral("gen-2");
    KelvraLatencyProbeResponse overVPN = answer(true, 42);
    overVPN.pathUsesVPN = true;
    KelvraLatencyProbeResponse refused = answer(false, std::nullopt);
    refused.reason = QStringLiteral("tcp_connect_failed");
    // The result and the line are stated separately because they can disagree: the line records
    // what the host reported, the result what the application makes of it.
    struct Case {
        const char* name;
        KelvraLatencyProbeResponse response;
        KelvraLatencyResult result;
        const char* lineResult;
        const char* lineReason;
    };
    // The text and the status differ on purpose of the comparison: a mismatch reads as "TCP
    // connect failed", and only the status names the correlation.
    const KelvraLatencyResult mismatch = KelvraLatencyResult::unavailable(QStringLiteral("TCP connect failed"),
        QStringLiteral("probe_correlation_mismatch"));
    // With 42 ms the result is excellent and keeps its figure. With 5 ms the handshake is
    // suspiciously quick, so the result drops to medium without a figure, while the line still
    // says success and 5. A success over a VPN path or without milliseconds gives an unavailable
    // result but a success line. A missing reason is filled in as tcp_handshake for a success and
    // extension_probe_failed for a failure.
    const Case cases[] = {
        { "measured", answer(true, 42), { Q::excellent, 42, std::nullopt, KelvraLatencyStatus::fromText(QStringLiteral("tcp_handshake")) }, "success", "tcp_handshake" },
        { "5 ms", answer(true, 5), { Q::medium, std::nullopt, std::nullopt, KelvraLatencyStatus::fromText(QStringLiteral("tcp_interceptor_suspected")) }, "success",
            "tcp_handshake" },
        { "batch id in other letter case", otherCase, mismatch, "failure", "probe_correlation_mismatch" },
        { "other generation", otherGeneration, mismatch, "failure", "probe_correlation_mismatch" },
        { "success over a VPN path",
            overVPN, KelvraLatencyResult::unavailable(QStringLiteral("Latency response failed"), QStringLiteral("tcp_handshake")),
            "success", "tcp_handshake" },
        { "success without milliseconds", answer(true, std::nullopt),
            KelvraLatencyResult::unavailable(QStringLiteral("Latency response failed"), QStringLiteral("tcp_handshake")), "success",
            "tcp_handshake" },
        { "refused", refused,
            KelvraLatencyResult::unavailable(QStringLiteral("Latency response failed"), QStringLiteral("tcp_connect_failed")), "failure",
            "tcp_connect_failed" },
        { "failed without a reason", answer(false, std::nullopt),
            KelvraLatencyResult::unavailable(QStringLiteral("Latency response failed"), QStringLiteral("extension_probe_failed")),
            "failure", "extension_probe_failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is not cleared between cases, so the count taken before the call marks where
        // this case's lines begin.
        const qsizetype before = test::latencyProbeLines().size();
        EXPECT_EQ(readProbeResponse(c.response, request()), c.result);
        const QList<test::ProbeLineFields> lines = test::latencyProbeLines().mid(before);
        // Asserted, not just expected, because first() needs a line to be there.
        ASSERT_EQ(lines.size(), 1);
        const test::ProbeLineFields& line = lines.first();
        EXPECT_EQ(test::fieldValue(line, "probe_owner"), QStringLiteral("extension"));
        EXPECT_EQ(test::fieldValue(line, "result"), QString::fromLatin1(c.lineResult));
        EXPECT_EQ(test::fieldValue(line, "reason"), QString::fromLatin1(c.lineReason));
        // The answer's own milliseconds, but always the request's ids.
        EXPECT_EQ(test::fieldValue(line, "measured_ms"), c.response.latencyMs ? QString::number(*c.response.latencyMs) : QStringLiteral("nil"));
        // This matters in the mismatch cases: the answer says "BATCH-1" or "gen-2", and the line
        // must still carry "batch-1" and "gen-1", so it can be found by the request that caused
        // it.
        EXPECT_EQ(test::fieldValue(line, "probe_batch_id"), QStringLiteral("batch-1"));
        EXPECT_EQ(test::fieldValue(line, "measurement_generation"), QStringLiteral("gen-1"));
        // Without a remote or local endpoint in the answer, the request's host and "unknown".
        EXPECT_EQ(test::fieldValue(line, "actual_remote"), QStringLiteral("203.0.113.7:443"));
        EXPECT_EQ(test::fieldValue(line, "local_endpoint"), QStringLiteral("unknown"));
    }
}

// Each case scripts a door, asks once, and compares the outcome, the journal messages and the
// calls on the door. The lists are compared whole and in order, so an additional message or call
// fails the case as well.
TEST(ExtensionProbe, AskingTheHostDependsOnWhatTheDoorFinds)
{
    struct Case {
        const char* name;
        std::function<void(test::ScriptedTunnelControl&)> script;
        Kind kind;
        QStringList messages;
        QStringList calls;
    };
    // The flag is false for a door whose intent was not set; the last case sets one and spells out
    // its own message.
    const QString begin = QStringLiteral("provider_lookup_begin region=de-1 probe=probe-1 intent_running=false");
    const QString found = QStringLiteral("provider_manager_found=true region=de-1 probe=probe-1");
    // The calls for an installed, readable configuration. When loading fails or finds nothing
    // installed, the lookup stops after "load" and the status is not refreshed.
    const QStringList loadAndRefresh { QStringLiteral("load"), QStringLiteral("refreshStatus") };
    const auto status = [](TunnelStatus value) {
        // The value is captured by copy because the script runs long after this call's parameter
        // is gone.
        return [value](test::ScriptedTunnelControl& door) { door.scriptRefreshes({ value }); };
    };
    // The outcomes lead to different next steps in measureEndpoint: inactive lets the application
    // probe by itself, failed does not. Only the connected status, written as 3, gets as far as
    // sending a request; disconnected (1), connecting (2) and reasserting (4) all count as
    // inactive.
    const Case cases[] = {
        { "a configuration that cannot be read",
            [](test::ScriptedTunnelControl& door) {
                // The error is not passed on to the caller: its text ends up as the category in
                // the journal, and the outcome is the same as for a tunnel that is not running.
                door.failWith(QStringLiteral("load"),
                    std::make_exception_ptr(DomainError(QStringLiteral("KelvraTunnel"), 9, QStringLiteral("Configuration unreadable"))));
            },
            Kind::inactive,
            { begin, QStringLiteral("provider_lookup_failed region=de-1 probe=probe-1 category=Configuration unreadable") },
            { QStringLiteral("load") } },
        { "nothing installed", [](test::ScriptedTunnelControl& door) { door.setInstalled(false); }, Kind::inactive,
            { begin, QStringLiteral("provider_manager_found=false region=de-1 probe=probe-1") }, { QStringLiteral("load") } },
        { "disconnected", status(TunnelStatus::disconnected), Kind::inactive,
            { begin, found, QStringLiteral("provider_status=1 region=de-1 probe=probe-1") }, loadAndRefresh },
        { "connecting", status(TunnelStatus::connecting), Kind::inactive,
            { begin, found, QStringLiteral("provider_status=2 region=de-1 probe=probe-1") }, loadAndRefresh },
        { "reasserting", status(TunnelStatus::reasserting), Kind::inactive,
            { begin, found, QStringLiteral("provider_status=4 region=de-1 probe=probe-1") }, loadAndRefresh },
        { "connected but the request fails",
            [](test::ScriptedTunnelControl& door) {
                // The host was connected when asked, so an error from here on is reported as
                // failed and not as inactive.
                door.scriptRefreshes({ TunnelStatus::connected });
                door.failWith(QStringLiteral("requestLatencyProbe"),
                    std::make_exception_ptr(DomainError(QStringLiteral("KelvraTunnel"), 2, QStringLiteral("No answer"))));
            },
            Kind::failed,
            { begin, found, QStringLiteral("provider_status=3 region=de-1 probe=probe-1"), QStringLiteral("probe_send_begin region=de-1 probe=probe-1"),
                QStringLiteral("probe_send_failed region=de-1 probe=probe-1 category=No answer") },
            loadAndRefresh + QStringList { QStringLiteral("requestLatencyProbe") } },
        { "connected and answering",
            [](test::ScriptedTunnelControl& door) {
                door.scriptRefreshes({ TunnelStatus::connected });
                // The intent only changes the flag in the first message; whether the host is asked
                // depends on the refreshed status, as the case above shows, which reaches the
                // request without an intent.
                door.setIntent(KelvraTunnelIntent { true, QDateTime::currentDateTimeUtc() });
            },
            Kind::response,
            { QStringLiteral("provider_lookup_begin region=de-1 probe=probe-1 intent_running=true"), found,
                QStringLiteral("provider_status=3 region=de-1 probe=probe-1"), QStringLiteral("probe_send_begin region=de-1 probe=probe-1") },
            loadAndRefresh + QStringList { QStringLiteral("requestLatencyProbe") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty journal and a new door for each case, the full lists can be compared
        // without leftovers from the previous one.
        KelvraDiagnosticsLogger::clear();
        test::ScriptedTunnelControl door;
        c.script(door);
        const ExtensionProbeState state = test::await(requestExtensionProbe(request(), door));
        EXPECT_EQ(state.kind(), c.kind);
        EXPECT_EQ(state.response().has_value(), c.kind == Kind::response);
        EXPECT_EQ(probeMessages(), c.messages);
        EXPECT_EQ(door.calls(), c.calls);
        if (c.kind == Kind::response) {
            ASSERT_EQ(door.probeRequests().size(), 1);
            // The door must receive the request unchanged, ids and timeout included.
            EXPECT_EQ(door.probeRequests().first(), request());
        }
    }
}

// Follows measureEndpoint through its three stages: the check of host and port, the question to
// the tunnel host, and the application's own probe when the host is inactive. Which stage ended
// the measurement shows in the line's owner, the calls on the door and the interface lookups.
TEST(RegionMeasurement, EndpointChecksAndTheWayToTheHandshake)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // The counter shows whether the application began a probe of its own, since that is when
    // interfaces are classified.
    const auto lookups = countLookups();
    test::Listener listener(test::testNetworkAddress);
    const QString host = test::testNetworkAddress;
    const qint64 port = listener.port();

    // Each row gives the input, the state of the door and the traces expected from the stage that
    // decides. An empty requestedTimeout means the host must not be asked at all.
    struct Case {
        const char* name;
        QString host;
        qint64 port;
        qint64 timeoutMs;
        std::optional<TunnelStatus> connected; // none: the door finds nothing connected
        bool sendFails;
        const char* status;
        const char* lineOwner; // of the one line the measurement writes
        std::optional<qint64> requestedTimeout; // what the host was asked with
        bool lookedUp;
    };
    // The refused rows use a connected door to show that the check comes before any question to
    // the host; ports 0 and 65536 sit just outside 1 to 65535. The host's timeout is held between
    // 1 and 2000 ms: 0 becomes 1, 10000 becomes 2000. In the application's own probe a timeout of
    // 0 is not raised, so it ends with no_physical_network before a single interface is
    // classified.
    const Case cases[] = {
        { "refused host", QStringLiteral("10.1.2.3"), 443, 2000, TunnelStatus::connected, false, "invalid_endpoint", "app", std::nullopt, false },
        { "port 0", host, 0, 2000, TunnelStatus::connected, false, "invalid_endpoint", "app", std::nullopt, false },
        { "port 65536", host, 65536, 2000, TunnelStatus::connected, false, "invalid_endpoint", "app", std::nullopt, false },
        { "answered by the host", host, port, 2000, TunnelStatus::connected, false, "tcp_interceptor_suspected", "extension", 2000, false },
        { "timeout 0 asks the host with 1 ms", host, port, 0, TunnelStatus::connected, false, "tcp_interceptor_suspected", "extension", 1, false },
        { "timeout 10000 asks the host with 2000 ms", host, port, 10000, TunnelStatus::connected, false, "tcp_interceptor_suspected",
            "extension", 2000, false },
        { "the host's request fails", host, port, 2000, TunnelStatus::connected, true, "extension_probe_failed", "extension", 2000, false },
        { "connecting: the application probes", host, port, 2000, TunnelStatus::connecting, false, "tcp_interceptor_suspected", "app",
            std::nullopt, true },
        { "disconnected: the application probes", host, port, 10000, std::nullopt, false, "tcp_interceptor_suspected", "app",
            std::nullopt, true },
        { "timeout 0 gives the lookup no time", host, port, 0, std::nullopt, false, "no_physical_network", "app", std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KelvraDiagnosticsLogger::clear();
        *lookups = 0;
        test::ScriptedTunnelControl door;
        // A row without a status is scripted as disconnected.
        door.scriptRefreshes({ c.connected.value_or(TunnelStatus::disconnected) });
        // One millisecond is below what counts as plausible, so each row the host answers ends as
        // tcp_interceptor_suspected regardless of how busy the machine is.
        KelvraLatencyProbeResponse quick = answer(true, 1);
        quick.reason = QStringLiteral("tcp_handshake");
        door.setLatencyProbeResponse(quick);
        if (c.sendFails) {
            door.failWith(QStringLiteral("requestLatencyProbe"),
                std::make_exception_ptr(DomainError(QStringLiteral("KelvraTunnel"), 2, QStringLiteral("No answer"))));
        }

        const KelvraLatencyResult result = measureWith(door, c.host, c.port, c.timeoutMs);

        // A handshake inside one machine normally takes under 8 ms; a busy machine may take longer.
        const bool handshake = QLatin1String(c.status) == QLatin1String("tcp_interceptor_suspected");
        // The slower outcome is accepted only where the application really connects. If its
        // handshake takes, say, 12 ms, the status tcp_handshake is taken as the expected one; the
        // host's scripted 1 ms gets no such allowance.
        const QString status = handshake && textOf(result.diagnosticStatus) == QStringLiteral("tcp_handshake") && QLatin1String(c.lineOwner) == QLatin1String("app")
            ? QStringLiteral("tcp_handshake")
            : QString::fromLatin1(c.status);
        EXPECT_EQ(textOf(result.diagnosticStatus), status);
        // The whole result is compared where it holds no measured time. For a refused endpoint the
        // door must not even have been asked to load its configuration.
        if (QLatin1String(c.status) == QLatin1String("invalid_endpoint")) {
            EXPECT_EQ(result, kInvalidEndpoint);
            EXPECT_TRUE(door.calls().isEmpty());
        } else if (QLatin1String(c.status) == QLatin1String("extension_probe_failed")) {
            // A connected host that fails to answer settles the measurement: the result is
            // unavailable, and the application does not try by itself.
            EXPECT_EQ(result, KelvraLatencyResult::unavailable(QStringLiteral("VPN latency probe failed"), QStringLiteral("extension_probe_failed")));
        } else if (QLatin1String(c.status) == QLatin1String("no_physical_network")) {
            EXPECT_EQ(result, KelvraLatencyResult::unavailable(QStringLiteral("No physical network available"), QStringLiteral("no_physical_network")));
        }
        const QList<test::ProbeLineFields> lines = test::latencyProbeLines();
        // Whichever stage decides, a measurement leaves exactly one line, also when the endpoint
        // is refused.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(test::fieldValue(lines.first(), "probe_owner"), QString::fromLatin1(c.lineOwner));
        // For an answer from the host the line keeps the reason the host gave, tcp_handshake,
        // although the result says tcp_interceptor_suspected. In the other rows line and result
        // agree, so the status accepted above is reused.
        EXPECT_EQ(test::fieldValue(lines.first(), "reason"),
            QLatin1String(c.lineOwner) == QLatin1String("extension") && !c.sendFails ? QStringLiteral("tcp_handshake") : status);
        if (c.requestedTimeout) {
            ASSERT_EQ(door.probeRequests().size(), 1);
            EXPECT_EQ(door.probeRequests().first().timeoutMs, *c.requestedTimeout);
        } else {
            EXPECT_TRUE(door.probeRequests().isEmpty());
        }
        // Only whether a lookup took place is compared, because the number of interfaces in the
        // namespace is not part of the rule.
        EXPECT_EQ(*lookups > 0, c.lookedUp);
        // Asked for before the host is.
        const QStringList messages = probeMessages();
        if (QLatin1String(c.status) != QLatin1String("invalid_endpoint")) {
            ASSERT_FALSE(messages.isEmpty());
            // The text stops at "port=" because the listener's port differs from run to run; the
            // rest is checked from the other end.
            EXPECT_TRUE(messages.first().startsWith(QStringLiteral("probe_requested region=de-1 host=192.0.2.1 port=")));
            EXPECT_TRUE(messages.first().endsWith(QStringLiteral(" probe=probe-1 mode=tcp_handshake")));
            // value(1) gives an empty text when there is no second message, so the check fails
            // without reading past the list.
            EXPECT_TRUE(messages.value(1).startsWith(QStringLiteral("provider_lookup_begin")));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

// Covers what measure adds before the endpoint is measured: choosing between the profile's link
// and its probe address, and working out the region name the host is asked with.
TEST(RegionMeasurement, AProfileByItsLinkOrItsProbeAddress)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // Only the classifier is wanted here, so the returned counter is dropped.
    countLookups();
    test::Listener listener(test::testNetworkAddress);
    const QString live = test::vlessLink(test::testNetworkAddress, listener.port());
    const QString privateLink = test::vlessLink(QStringLiteral("192.168.1.1"), 443);
    const auto profile = [](const QString& id, const QString& link, const QString& name) { return test::serverProfile(id, link, name); };

    // The base of the first four rows: its link points to a private address, so a measurement can
    // succeed only through a usable probe address.
    KelvraServerProfile noProbe = profile(QStringLiteral("de"), privateLink, QStringLiteral("Germany"));
    KelvraServerProfile privateProbe = noProbe;
    // A probe host that is present is used even if it is private, and the endpoint check then
    // refuses it. That is why this row leaves a journal line while the rows without a probe host
    // leave none.
    privateProbe.probeHost = QStringLiteral("10.0.0.8");
    privateProbe.probePort = 443;
    KelvraServerProfile emptyProbe = noProbe;
    // An empty probe host counts as none, even with a port beside it, so the private link decides.
    emptyProbe.probeHost = QString();
    emptyProbe.probePort = 443;
    KelvraServerProfile byProbe = noProbe;
    // The probe address takes precedence: the row succeeds although the link alone would be
    // refused.
    byProbe.probeHost = test::testNetworkAddress;
    byProbe.probePort = listener.port();
    // No country code: the id is looked up as the code.
    const KelvraServerProfile byID = profile(QStringLiteral("jp"), live, QStringLiteral("Somewhere #3"));
    KelvraServerProfile byName = profile(QStringLiteral("x1"), live, QStringLiteral("Niederlande #1"));
    // The country code decides before the display name: "nl" gives Netherlands, and the
    // "Niederlande #1" in the name is not used.
    byName.countryCode = QStringLiteral("nl");
    // Neither the id nor the name matches a known region, so the name itself is used after
    // cleaning: the outer spaces and the "#2" go, and "  Atlantis #2 " becomes "Atlantis".
    const KelvraServerProfile unknown = profile(QStringLiteral("x2"), live, QStringLiteral("  Atlantis #2 "));
    KelvraServerProfile nameless = profile(QStringLiteral("x3"), live, QString());
    // With an unknown code and no name to fall back on, the code is passed on as it stands.
    nameless.countryCode = QStringLiteral("zz");

    // A null regionName marks the rows in which the host must not be asked; lines then tells the
    // two kinds of refusal apart.
    struct Case {
        const char* name;
        KelvraServerProfile profile;
        const char* status;
        int lines;
        const char* regionName; // as the host was asked
    };
    const Case cases[] = {
        { "private link, no probe host", noProbe, "invalid_endpoint", 0, nullptr },
        { "private link, empty probe host", emptyProbe, "invalid_endpoint", 0, nullptr },
        { "private probe host", privateProbe, "invalid_endpoint", 1, nullptr },
        { "probe address", byProbe, "tcp_interceptor_suspected", 1, "Germany" },
        { "id as the code", byID, "tcp_interceptor_suspected", 1, "Japan" },
        { "code first", byName, "tcp_interceptor_suspected", 1, "Netherlands" },
        { "no match: the display name", unknown, "tcp_interceptor_suspected", 1, "Atlantis" },
        { "no match, no name: the code", nameless, "tcp_interceptor_suspected", 1, "zz" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KelvraDiagnosticsLogger::clear();
        test::ScriptedTunnelControl door;
        // The door is connected in every row and answers 3 ms, so the accepted rows all end as
        // tcp_interceptor_suspected without depending on a real handshake.
        door.scriptRefreshes({ TunnelStatus::connected });
        door.setLatencyProbeResponse(answer(true, 3));
        const KelvraProfileLatency record = test::await(
            measure(c.profile, QStringLiteral("batch-1"), QStringLiteral("probe-1"), QStringLiteral("gen-1"), door));
        // The record carries the profile id and the ids of the call even when the endpoint was
        // refused, so a caller can assign a failure as well as a figure.
        EXPECT_EQ(record.profileId, c.profile.id);
        EXPECT_EQ(record.batchID, QStringLiteral("batch-1"));
        EXPECT_EQ(record.probeID, QStringLiteral("probe-1"));
        EXPECT_EQ(record.measurementGeneration, QStringLiteral("gen-1"));
        EXPECT_EQ(textOf(record.result.diagnosticStatus), QString::fromLatin1(c.status));
        // Both refusals share the status invalid_endpoint. Without lines the profile gave no
        // endpoint to measure; with one line but no region name, an endpoint was found and then
        // refused.
        if (c.lines == 0) {
            EXPECT_EQ(record.result, KelvraLatencyResult::unavailable(QStringLiteral("Invalid vless URI"), QStringLiteral("invalid_endpoint")));
        } else if (!c.regionName) {
            EXPECT_EQ(record.result, kInvalidEndpoint);
        }
        EXPECT_EQ(test::latencyProbeLines().size(), c.lines);
        if (c.regionName) {
            ASSERT_EQ(door.probeRequests().size(), 1);
            EXPECT_EQ(door.probeRequests().first().regionName, QString::fromLatin1(c.regionName));
            EXPECT_EQ(door.probeRequests().first().regionID, c.profile.id);
            // measure takes no timeout from its caller; the host is asked with 2000 ms.
            EXPECT_EQ(door.probeRequests().first().timeoutMs, 2000);
            EXPECT_EQ(door.probeRequests().first().host, test::testNetworkAddress);
        }
    }
}

// The same path as the scripted rows, but with a real host process that performs the handshake,
// which shows that request, answer and journal line fit together across the process boundary.
TEST(RegionMeasurement, TheConnectedTunnelHostAnswersAndTheApplicationDoesNotProbe)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    const auto lookups = countLookups();
    // Must be set before the door connects, since that is when the host is needed.
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    kelvra::Profile engineProfile;
    // The id is reserved first because the path of the content is derived from it. The record is
    // then created, its content written and the profile selected, all before connecting.
    engineProfile.id = ProfileManager::blocking::nextID();
    engineProfile.name = QStringLiteral("probe test");
    engineProfile.path = kelvra::Profile::ownContentPath(*engineProfile.id);
    engineProfile = ProfileManager::blocking::create(engineProfile);
    // One direct outbound and nothing else: the host has a configuration to run with, and none of
    // it describes a tunnel interface.
    engineProfile.write(QStringLiteral(R"({"log": {"level": "info"}, "outbounds": [{"type": "direct", "tag": "direct"}]})"));
    SharedPreferences::selectedProfileID.set(*engineProfile.id);

    // Declared before the door that is built from it, so it is destroyed after it.
    ExtensionEnvironments environments;
    // The door lives on the stack; the pointer below does not free it but stops the hosts when it
    // goes out of scope. Being declared after the door, it runs while the door still exists, also
    // when an assertion leaves the test early.
    ExtensionTunnelControl door(environments);
    // No host may outlive the test, whatever fails.
    const std::unique_ptr<ExtensionTunnelControl, void (*)(ExtensionTunnelControl*)> stopper(&door,
        [](ExtensionTunnelControl* running) { test::await(running->stopAll()); });
    // Comes after the stopper so that a host started by a connect that fails halfway is stopped
    // too.
    test::await(door.connect({}));
    ASSERT_EQ(door.status(), TunnelStatus::connected);

    test::Listener listener(test::testNetworkAddress);
    // Cleared after connecting, so the single line expected below can only stem from this
    // measurement.
    KelvraDiagnosticsLogger::clear();
    const KelvraLatencyResult result = test::await(measureEndpoint(test::testNetworkAddress, listener.port(), 2000, QStringLiteral("de-1"),
        QStringLiteral("Germany"), QStringLiteral("batch-1"), QStringLiteral("probe-1"), QStringLiteral("gen-1"), door));

    const QList<test::ProbeLineFields> lines = test::latencyProbeLines();
    ASSERT_EQ(lines.size(), 1);
    const test::ProbeLineFields& line = lines.first();
    EXPECT_EQ(test::fieldValue(line, "probe_owner"), QStringLiteral("extension"));
    EXPECT_EQ(test::fieldValue(line, "result"), QStringLiteral("success"));
    EXPECT_EQ(test::fieldValue(line, "reason"), QStringLiteral("tcp_handshake"));
    // Here the remote comes with a port known only at run time, so it proves that the requested
    // listener was the one measured.
    EXPECT_EQ(test::fieldValue(line, "actual_remote"), test::testNetworkAddress + QLatin1Char(':') + QString::number(listener.port()));
    EXPECT_EQ(test::fieldValue(line, "path_vpn"), QStringLiteral("off"));
    // The time cannot be predicted, so the expected result is built from the milliseconds in the
    // line. This holds whether the handshake was quick enough to raise suspicion or not.
    EXPECT_EQ(result, KelvraLatencyResult::fromTcpHandshake(test::fieldValue(line, "measured_ms").toLongLong()));
    // No interface was classified, so the application did not start a probe of its own beside the
    // host's.
    EXPECT_EQ(*lookups, 0);
    EXPECT_TRUE(probeMessages().contains(QStringLiteral("provider_status=3 region=de-1 probe=probe-1")));
}
