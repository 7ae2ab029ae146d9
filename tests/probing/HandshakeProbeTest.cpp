// The physical-interface lookup and the application's own handshake probe, inside the
// test's own network namespace ("kpa" declared wired), with the one line each probe writes.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

using T = PhysicalInterfaceType;

// Builds an interface state with all three flags on, so a case only has to switch off the one it
// is about, as tunnelDown does with "up".
NetworkInterfaceState link(const QString& name, T type, bool tunnel = false)
{
    NetworkInterfaceState state { name, type, true, true, true };
    state.tunnel = tunnel;
    return state;
}

// Enters the test network with "kpa" declared wired; an empty text once inside.
QString enterDeclaredNetwork()
{
    if (QString why = test::enterTestNetwork(); !why.isEmpty()) {
        return why;
    }
    // The interface of the test network is a veth link, which would not count as a wired network
    // by itself. Matching by name makes it the one physical interface; everything else, tunnels
    // included, is "other" and can never be chosen.
    KelvraLatencyService::setInterfaceClassifier([](const QString& name) {
        return name == test::testNetworkInterface ? T::wiredEthernet : T::other;
    });
    return {};
}

// The last member is vpnActive. This value is both the answer expected from the lookup and the
// interface the probes are bound to by default.
const PhysicalInterface kTestInterface { T::wiredEthernet, test::testNetworkInterface, false };

// The ids are fixed because the line checks look for them again, and the region name holds a space
// on purpose: the line must show it as "Germany_North".
KelvraLatencyProbeRequest request(const QString& host, qint64 port, qint64 timeoutMs = 2000)
{
    return { QStringLiteral("de-1"), QStringLiteral("Germany North"), host, port, timeoutMs, QStringLiteral("batch-1"),
        QStringLiteral("probe-1"), QStringLiteral("gen-1") };
}

struct Probe {
    KelvraLatencyResult result;
    QList<test::ProbeLineFields> lines; // the lines the probe wrote
};

Probe probe(const KelvraLatencyProbeRequest& probeRequest, const PhysicalInterface& interface = kTestInterface,
    const QString& vpnState = QStringLiteral("off"))
{
    // The journal also holds the lines of earlier probes. Counting before the probe and taking
    // everything after that count leaves just the lines of this one, so a probe that writes two
    // lines, or none, is noticed.
    const qsizetype before = test::latencyProbeLines().size();
    Probe done;
    done.result = test::await(KelvraLatencyService::measureHandshakeProbe(probeRequest, interface, vpnState));
    done.lines = test::latencyProbeLines().mid(before);
    return done;
}

// Without a line this gives an empty text, so a comparison fails instead of calling first() on an
// empty list.
QString field(const Probe& done, const char* key) { return done.lines.isEmpty() ? QString() : test::fieldValue(done.lines.first(), key); }

// The state names of a line's events ("setup_123_preparing_456" → setup, preparing).
QStringList eventNames(const Probe& done)
{
    QStringList names;
    const QStringList parts = field(done, "state_events").split(QLatin1Char('_'));
    // Names and times alternate, so every second part is a name: "setup_123_preparing_456" has
    // four parts, and 0 and 2 are taken. A part without a partner is ignored, which turns the "-"
    // of a line without events into an empty list. A state name must not contain an underscore
    // itself, or the pairs would shift.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        names.append(parts[i]);
    }
    return names;
}

// What every line says whatever the outcome.
void expectLineOfResult(const Probe& done, const KelvraLatencyProbeRequest& probeRequest, const QString& vpnState = QStringLiteral("off"))
{
    // A failed ASSERT leaves only this helper and the calling test goes on. That is harmless for
    // the later checks, since field() copes with a missing line.
    ASSERT_EQ(done.lines.size(), 1);
    ASSERT_EQ(done.lines.first().size(), 24);
    EXPECT_EQ(field(done, "region_name"), QStringLiteral("Germany_North"));
    EXPECT_EQ(field(done, "requested_host"), probeRequest.host);
    EXPECT_EQ(field(done, "requested_port"), QString::number(probeRequest.port));
    EXPECT_EQ(field(done, "probe_owner"), QStringLiteral("app"));
    EXPECT_EQ(field(done, "interface_type"), QStringLiteral("wiredEthernet"));
    EXPECT_EQ(field(done, "interface_name"), test::testNetworkInterface);
    EXPECT_EQ(field(done, "vpn"), vpnState);
    EXPECT_EQ(field(done, "probe_id"), QStringLiteral("probe-1"));
    // The number in the line must be the very one in the result, and "result" depends only on
    // whether there is a latency. A suspected interceptor therefore counts as a failure in the
    // line although its quality is medium.
    EXPECT_EQ(field(done, "measured_ms"), done.result.latencyMs ? QString::number(*done.result.latencyMs) : QStringLiteral("nil"));
    EXPECT_EQ(field(done, "result"), done.result.latencyMs ? QStringLiteral("success") : QStringLiteral("failure"));
    // The reason is the text of the diagnostic status on success too, so every result passed in
    // here must carry a status.
    EXPECT_EQ(field(done, "reason"), done.result.diagnosticStatus->text());
    EXPECT_LE(field(done, "start_ns").toULongLong(), field(done, "end_ns").toULongLong());
    // mid() instead of first() lets an empty list compare as unequal rather than stop the test
    // program.
    EXPECT_EQ(eventNames(done).mid(0, 1), QStringList { QStringLiteral("setup") });
}

} // namespace

TEST(PhysicalInterfaceLookup, WifiThenCellularThenWiredAndTunnelsMakeVpnActive)
{
    const auto wifi = link(QStringLiteral("wlan0"), T::wifi);
    const auto cellular = link(QStringLiteral("wwan0"), T::cellular);
    const auto wired = link(QStringLiteral("eth0"), T::wiredEthernet);
    // A tunnel sets vpnActive only while it is up; this one is down and must change nothing.
    auto tunnelDown = link(QStringLiteral("tun0"), T::other, true);
    tunnelDown.up = false;
    struct Case {
        const char* name;
        QList<NetworkInterfaceState> interfaces;
        std::optional<PhysicalInterface> expected;
    };
    // The wired link stands before the better ones, so taking the first match would fail: { wired,
    // cellular, wifi } must give wlan0. A tunnel alone gives no interface at all, not one with
    // vpnActive set, and wl.0 is passed over for its name even though Wi-Fi ranks above wired.
    const Case cases[] = {
        { "wifi over wired", { wired, cellular, wifi }, PhysicalInterface { T::wifi, QStringLiteral("wlan0"), false } },
        { "cellular over wired", { wired, cellular }, PhysicalInterface { T::cellular, QStringLiteral("wwan0"), false } },
        { "wired alone", { wired }, PhysicalInterface { T::wiredEthernet, QStringLiteral("eth0"), false } },
        { "a tunnel that is up", { wired, link(QStringLiteral("wg0"), T::other, true) },
            PhysicalInterface { T::wiredEthernet, QStringLiteral("eth0"), true } },
        { "a tunnel that is down", { wired, tunnelDown }, PhysicalInterface { T::wiredEthernet, QStringLiteral("eth0"), false } },
        { "bridges and veth are no VPN", { link(QStringLiteral("br0"), T::other), link(QStringLiteral("veth1"), T::other), wifi },
            PhysicalInterface { T::wifi, QStringLiteral("wlan0"), false } },
        { "only a tunnel", { link(QStringLiteral("tun0"), T::other, true) }, std::nullopt },
        { "names outside the rule", { link(QStringLiteral("wl.0"), T::wifi), wired },
            PhysicalInterface { T::wiredEthernet, QStringLiteral("eth0"), false } },
        { "nothing", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        // The choice works on plain states, so this test needs no namespace and is not skipped
        // where one cannot be set up.
        EXPECT_EQ(KelvraLatencyService::choosePhysicalInterface(c.interfaces), c.expected) << c.name;
    }
}

TEST(PhysicalInterfaceLookup, InsideTheTestNetwork)
{
    // Where the test network cannot be entered the test is skipped with the reason, not failed.
    if (const QString why = enterDeclaredNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_EQ(test::await(KelvraLatencyService::activePhysicalInterface(500)), kTestInterface);
    // No time at all means no interface, without asking.
    EXPECT_EQ(test::await(KelvraLatencyService::activePhysicalInterface(0)), std::nullopt);
    EXPECT_EQ(test::await(KelvraLatencyService::activePhysicalInterface(-5)), std::nullopt);

    // Only tunnels count as a VPN, not the other software links.
    ASSERT_EQ(test::runIp({ QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("kbr0"), QStringLiteral("type"), QStringLiteral("bridge") }), QString());
    // The tap is created but not brought up. It is a tunnel by kind, yet vpnActive stays false
    // until a tunnel that is up joins it.
    ASSERT_EQ(test::runIp({ QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), QStringLiteral("ktap0"), QStringLiteral("mode"), QStringLiteral("tap") }), QString());
    EXPECT_FALSE(PhysicalInterfaces::isTunnel(test::testNetworkInterface)); // a veth link
    EXPECT_FALSE(PhysicalInterfaces::isTunnel(QStringLiteral("kbr0")));
    EXPECT_TRUE(PhysicalInterfaces::isTunnel(QStringLiteral("ktap0")));
    EXPECT_FALSE(test::await(KelvraLatencyService::activePhysicalInterface(500))->vpnActive); // the tap is down
    ASSERT_EQ(test::addTestTunnel(QStringLiteral("ktun0"), QStringLiteral("198.51.100.1")), QString());
    EXPECT_TRUE(PhysicalInterfaces::isTunnel(QStringLiteral("ktun0")));
    // The new tunnel changes only vpnActive. The chosen interface stays the same, because the
    // classifier calls ktun0 "other".
    const auto withTunnel = test::await(KelvraLatencyService::activePhysicalInterface(500));
    ASSERT_TRUE(withTunnel);
    EXPECT_EQ(withTunnel->name, test::testNetworkInterface);
    EXPECT_TRUE(withTunnel->vpnActive);
}

TEST(HandshakeProbe, ALiveListenerIsMeasuredOverTheBoundInterface)
{
    if (const QString why = enterDeclaredNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    test::Listener listener(test::testNetworkAddress);
    const KelvraLatencyProbeRequest probeRequest = request(test::testNetworkAddress, listener.port());
    // The VPN state given here differs on purpose from what the path shows: "vpn" must repeat the
    // caller's "on", while "path_vpn" is taken from the connection itself and reads "off".
    const Probe done = probe(probeRequest, kTestInterface, QStringLiteral("on"));

    // A handshake inside one machine takes well under 8 ms, which reads as an interceptor.
    if (done.result.latencyMs) {
        // Which branch runs depends on how fast the machine is, so both are accepted. Here the
        // whole expected result, quality included, is derived from the measured time.
        EXPECT_EQ(done.result, KelvraLatencyResult::fromTcpHandshake(*done.result.latencyMs));
    } else {
        // A suspected interceptor has no latency but also no error text, and its quality is medium
        // rather than unavailable: the server did answer, only the time cannot be believed.
        EXPECT_EQ(done.result, (KelvraLatencyResult { KelvraConnectionQuality::medium, std::nullopt, std::nullopt,
                                   KelvraLatencyStatus::fromText(QStringLiteral("tcp_interceptor_suspected")) }));
    }
    expectLineOfResult(done, probeRequest, QStringLiteral("on"));
    const QString remote = test::testNetworkAddress + QLatin1Char(':') + QString::number(listener.port());
    EXPECT_EQ(field(done, "resolved_ips"), test::testNetworkAddress);
    EXPECT_EQ(field(done, "actual_remote"), remote);
    // The system picks the local port, so only the address in front of it can be checked.
    EXPECT_TRUE(field(done, "local_endpoint").startsWith(test::testNetworkAddress + QLatin1Char(':')));
    EXPECT_EQ(field(done, "path_interface_type"), QStringLiteral("wiredEthernet"));
    EXPECT_EQ(field(done, "path_interface_name"), test::testNetworkInterface);
    EXPECT_EQ(field(done, "path_vpn"), QStringLiteral("off"));
    EXPECT_NE(field(done, "connection_start_ns"), QStringLiteral("nil"));
    // The handshake was completed in both branches above, so the events end with "ready" even when
    // the time is not believed.
    EXPECT_EQ(eventNames(done), (QStringList { QStringLiteral("setup"), QStringLiteral("preparing"), QStringLiteral("ready") }));
}

TEST(HandshakeProbe, RefusedUnreachableAndSilentEndpoints)
{
    if (const QString why = enterDeclaredNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // Both failures give "unavailable" without a latency; they differ in the error text and in the
    // status, which becomes the reason in the line.
    const KelvraLatencyResult connectFailed { KelvraConnectionQuality::unavailable, std::nullopt,
        QStringLiteral("Latency connection failed"), KelvraLatencyStatus::fromText(QStringLiteral("tcp_connect_failed")) };
    const KelvraLatencyResult timedOut { KelvraConnectionQuality::unavailable, std::nullopt, QStringLiteral("Latency probe timed out"),
        KelvraLatencyStatus::fromText(QStringLiteral("timeout")) };
    struct Case {
        const char* name;
        KelvraLatencyProbeRequest request;
        KelvraLatencyResult result;
        // The last name in state_events. It tells apart cases with the same result: a refused port
        // ends in "failed", a missing route in "waiting", though both are reported as
        // tcp_connect_failed.
        const char* lastState;
        const char* pathInterface; // none: 1 ms may end it before or after the connection starts
    };
    // With no one to answer for this address the connection neither succeeds nor is refused at
    // once, so the probe's own timer has to end it.
    const QString nobody = QStringLiteral("192.0.2.99"); // on the test link, held by no one
    const Case cases[] = {
        { "closed port", request(test::testNetworkAddress, test::closedPort(test::testNetworkAddress)), connectFailed, "failed", "kpa" },
        // The namespace has no IPv6 route at all.
        { "unreachable network", request(QStringLiteral("2001:db8::1"), 443), connectFailed, "waiting", "kpa" },
        { "silent address", request(nobody, 443, 300), timedOut, "timeout", "kpa" },
        { "timeout 0 waits 1 ms", request(nobody, 443, 0), timedOut, "timeout", nullptr },
        { "negative timeout", request(nobody, 443, -20), timedOut, "timeout", nullptr },
        // Cut to 2000 ms, so the timer ends it before the neighbour lookup gives up (3 s).
        { "timeout 5000", request(nobody, 443, 5000), timedOut, "timeout", "kpa" },
    };
    for (const Case& c : cases) {
        // Adds the name of the case to every failure below, also to those inside
        // expectLineOfResult.
        SCOPED_TRACE(c.name);
        const Probe done = probe(c.request);
        EXPECT_EQ(done.result, c.result);
        expectLineOfResult(done, c.request);
        // With no events the index is -1, for which value() returns an empty text where operator[]
        // would assert.
        EXPECT_EQ(eventNames(done).value(eventNames(done).size() - 1), QString::fromLatin1(c.lastState));
        if (c.pathInterface) {
            EXPECT_EQ(field(done, "path_interface_name"), QString::fromLatin1(c.pathInterface));
        }
        // None of these connections is ever established, so there is no local endpoint to report,
        // whichever way the probe ended.
        EXPECT_EQ(field(done, "local_endpoint"), QStringLiteral("unknown"));
    }
}

TEST(HandshakeProbe, AConnectionOverATunnelIsNoLatency)
{
    if (const QString why = enterDeclaredNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    const QString tunnelAddress = QStringLiteral("198.51.100.1");
    ASSERT_EQ(test::addTestTunnel(QStringLiteral("ktun0"), tunnelAddress), QString());
    // The listener can only bind once the tunnel exists, since the address belongs to the tunnel.
    // As it is live, a failure below is due to the path and not to a refused connection.
    test::Listener listener(tunnelAddress);
    const KelvraLatencyProbeRequest probeRequest = request(tunnelAddress, listener.port());
    // The caller declares ktun0 to be wired. The probe must not rely on that: it looks at the path
    // actually used, finds type "other" and a tunnel, and gives up the latency.
    const Probe done = probe(probeRequest, { T::wiredEthernet, QStringLiteral("ktun0"), true });

    EXPECT_EQ(done.result, (KelvraLatencyResult { KelvraConnectionQuality::unavailable, std::nullopt,
                               QStringLiteral("Latency probe used a VPN path"), KelvraLatencyStatus::fromText(QStringLiteral("probe_path_uses_vpn")) }));
    // expectLineOfResult() does not fit here, because it expects the default test interface; the
    // fields that matter are checked one by one.
    ASSERT_EQ(done.lines.size(), 1);
    EXPECT_EQ(field(done, "path_interface_name"), QStringLiteral("ktun0"));
    EXPECT_EQ(field(done, "path_interface_type"), QStringLiteral("other"));
    EXPECT_EQ(field(done, "path_vpn"), QStringLiteral("on"));
    EXPECT_EQ(field(done, "result"), QStringLiteral("failure"));
    EXPECT_EQ(field(done, "reason"), QStringLiteral("probe_path_uses_vpn"));
}
