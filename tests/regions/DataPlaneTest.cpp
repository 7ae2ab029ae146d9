// The data-plane health record and its monitor: when failed service requests raise an
// issue, which issue, what clears it and what the journal says.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRecoveryStrings.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Issue = KelvraDataPlaneHealth::Issue;

// Tests compare this whole list where they can, so an extra recovery line fails them as surely as
// a missing one.
QStringList recoveryLines() { return journalEntries(QStringLiteral("recovery")); }

// A loopback address where nothing listens, so every request is refused.
QUrl refusingAddress()
{
    // Listening without a port lets the system pick a free one. The number has to be read before
    // close(), because a closed server reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Sends one GET and waits until it is over. The result is dropped: the tests judge a request by
// what the monitor counted, not by what the caller got back.
void request(KelvraApiClient& client)
{
    // A failed request can throw out of await(). Swallowing that here lets a test send several
    // failures in a row and then look at the monitor.
    try {
        await(client.get(client.apiUrl(kServersPath), std::nullopt));
    } catch (...) {
    }
}

} // namespace

// Replays a list of steps on the bare record, without client or monitor, and checks the state left
// after the last step. The second failure in a row raises the issue; the first only counts.
TEST(DataPlaneHealth, IssuesFromFailuresInARow)
{
    // One input to the record. The connect and probe steps dereference the value, so they must
    // have one; only a reachable step may carry nullopt.
    struct Step {
        enum Kind { connect, reachable, probe } kind;
        std::optional<bool> value;
    };
    // An empty issue means that none is expected. The failures are the run still open at the end,
    // not the total: false, true, false leaves 1 although two probes failed.
    struct Case {
        const char* name;
        QList<Step> steps;
        std::optional<Issue> issue;
        qint64 failures;
    };
    // The connection cases differ in one step. Two failures, a disconnect and a connect bring the
    // count from 2 to 0, and the next failure makes it 1; a second connect without a disconnect
    // leaves it at 2 and keeps the issue.
    const Case cases[] = {
        { "two failures, measured reachable", { { Step::connect, true }, { Step::reachable, true }, { Step::probe, false }, { Step::probe, false } },
            Issue::noTraffic, 2 },
        { "two failures, not measured", { { Step::connect, true }, { Step::probe, false }, { Step::probe, false } }, Issue::noTraffic, 2 },
        { "two failures, measured unreachable", { { Step::connect, true }, { Step::reachable, false }, { Step::probe, false }, { Step::probe, false } },
            Issue::nodeUnreachable, 2 },
        { "one failure is no issue", { { Step::connect, true }, { Step::probe, false } }, std::nullopt, 1 },
        { "a success in between", { { Step::connect, true }, { Step::probe, false }, { Step::probe, true }, { Step::probe, false } }, std::nullopt,
            1 },
        { "failures while disconnected are ignored", { { Step::probe, false }, { Step::probe, false }, { Step::connect, true } }, std::nullopt, 0 },
        { "a reconnect starts from zero",
            { { Step::connect, true }, { Step::probe, false }, { Step::probe, false }, { Step::connect, false }, { Step::connect, true },
                { Step::probe, false } },
            std::nullopt, 1 },
        { "the same connection state changes nothing",
            { { Step::connect, true }, { Step::probe, false }, { Step::probe, false }, { Step::connect, true } }, Issue::noTraffic, 2 },
        { "reachability measured later turns the issue", { { Step::connect, true }, { Step::probe, false }, { Step::probe, false }, { Step::reachable, false } },
            Issue::nodeUnreachable, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, as the connection state, the reachability and the count
        // would otherwise carry over into the next one.
        KelvraDataPlaneHealth health;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::connect:
                health.setTunnelConnected(*step.value);
                break;
            case Step::reachable:
                // Passed on as an optional, unlike the other two kinds, because the record tells
                // unknown apart from unreachable.
                health.setSelectedNodeReachable(step.value);
                break;
            case Step::probe:
                health.recordProbe(*step.value);
                break;
            }
        }
        EXPECT_EQ(health.issue, c.issue);
        EXPECT_EQ(health.consecutiveFailures, c.failures);
    }
    // The absence of an issue has a text of its own, which reads back as nullopt and not as a
    // further kind of issue.
    EXPECT_EQ(rawValue(std::optional<Issue>()), QStringLiteral("none"));
    EXPECT_EQ(dataPlaneIssueFromRawValue(QStringLiteral("noTraffic")), Issue::noTraffic);
    EXPECT_EQ(dataPlaneIssueFromRawValue(QStringLiteral("none")), std::nullopt);
}

TEST(DataPlaneMonitor, ReachabilityOfTheSelectedRegion)
{
    using Q = KelvraConnectionQuality;
    // A latency alone proves nothing. Without a quality, or while a check is running, the 120 ms
    // is ignored and the answer stays unknown.
    EXPECT_EQ(KelvraDataPlaneMonitor::reachability(std::nullopt, 120), std::nullopt);
    EXPECT_EQ(KelvraDataPlaneMonitor::reachability(Q::checking, 120), std::nullopt);
    // Unavailable is a verdict in itself and needs no latency, whereas a good quality without a
    // number stays unknown.
    EXPECT_EQ(KelvraDataPlaneMonitor::reachability(Q::unavailable, std::nullopt), false);
    EXPECT_EQ(KelvraDataPlaneMonitor::reachability(Q::good, std::nullopt), std::nullopt);
    // Slow still counts as reachable: 2500 ms is an answer from the region.
    EXPECT_EQ(KelvraDataPlaneMonitor::reachability(Q::verySlow, 2500), true);
}

// Requests through the tunnel that stop getting answers raise the issue; an answer of any
// status is a success.
TEST(DataPlaneMonitor, RefusedRequestsRaiseNoTrafficAndAnyAnswerClearsIt)
{
    FixtureServer server;
    server.on("GET", kServersPath, FixtureResponse::json(500, R"({"message":"down"})"));
    KelvraApiClient answering { KelvraApiClient::Settings { .apiBase = server.baseUrl() } };
    // Failure and success need two clients, since the base address of each is set when it is
    // built.
    KelvraApiClient refused { KelvraApiClient::Settings { .apiBase = refusingAddress() } };
    KelvraRoutingStore routing;
    KelvraDataPlaneMonitor monitor({ refused, routing });
    // The monitor is built on the refused client, so the answers of the other one have to be
    // connected to it by hand; without this the last request could not clear the issue.
    QObject::connect(&answering, &KelvraApiClient::responseObserved, &monitor, &KelvraDataPlaneMonitor::recordProbe);

    // A good region at 90 ms counts as reachable, so the failures must end in noTraffic and not in
    // nodeUnreachable.
    monitor.update(true, KelvraConnectionQuality::good, 90);
    request(refused);
    EXPECT_EQ(monitor.issue(), std::nullopt);
    request(refused);
    EXPECT_EQ(monitor.issue(), Issue::noTraffic);
    // The line appears with the second failure and carries the count of that moment.
    EXPECT_EQ(recoveryLines(), QStringList { QStringLiteral("[recovery] data_plane_issue=noTraffic failures=2") });
    // The third failure raises the count to 3 but leaves the issue as it is, so the journal gets
    // no second line: it follows changes of the issue, not of the count.
    request(refused);
    EXPECT_EQ(monitor.health().consecutiveFailures, 3);
    EXPECT_EQ(recoveryLines().size(), 1);

    // One answer is enough to take the count from 3 to 0 and to drop the issue, and that change is
    // journaled too.
    request(answering);
    EXPECT_EQ(monitor.issue(), std::nullopt);
    EXPECT_EQ(recoveryLines().last(), QStringLiteral("[recovery] data_plane_issue=none failures=0"));
}

TEST(DataPlaneMonitor, OnlyFullVPNCountsAndLeavingItClearsTheIssue)
{
    KelvraApiClient refused { KelvraApiClient::Settings { .apiBase = refusingAddress() } };
    KelvraRoutingStore routing;
    KelvraDataPlaneMonitor monitor({ refused, routing });
    // Unavailable gives a reachability of false, so the second failure names the node and not the
    // traffic.
    monitor.update(true, KelvraConnectionQuality::unavailable, std::nullopt);
    request(refused);
    request(refused);
    ASSERT_EQ(monitor.issue(), Issue::nodeUnreachable);

    KelvraRoutingPolicy policy = routing.policy();
    policy.mode = KelvraRoutingMode::customRules;
    routing.save(policy);
    // The same arguments as before, so only the saved routing mode differs. The test expects the
    // issue to be gone once update() has run after the save.
    monitor.update(true, KelvraConnectionQuality::unavailable, std::nullopt);
    EXPECT_EQ(monitor.issue(), std::nullopt);
    // Three failures, one more than would raise the issue in the earlier mode, to show that they
    // are not counted under custom rules.
    request(refused);
    request(refused);
    request(refused);
    EXPECT_EQ(monitor.issue(), std::nullopt);
    // Exactly two lines: one for the issue and one for clearing it. The three later failures add
    // nothing.
    EXPECT_EQ(recoveryLines(),
        (QStringList { QStringLiteral("[recovery] data_plane_issue=nodeUnreachable failures=2"),
            QStringLiteral("[recovery] data_plane_issue=none failures=0") }));
}

TEST(DataPlaneMonitor, RequestsBeforeTheMonitorExistedAreNotCounted)
{
    KelvraApiClient refused { KelvraApiClient::Settings { .apiBase = refusingAddress() } };
    KelvraRoutingStore routing;
    // Finished before the monitor is built. Were it counted, the next failure would be the second
    // in a row and raise an issue instead of leaving the count at 1.
    request(refused);
    KelvraDataPlaneMonitor monitor({ refused, routing });
    // With neither quality nor latency the reachability is unknown, and failures are counted all
    // the same.
    monitor.update(true, std::nullopt, std::nullopt);
    request(refused);
    EXPECT_EQ(monitor.health().consecutiveFailures, 1);
    EXPECT_EQ(monitor.issue(), std::nullopt);
}

// Checks samples of the Russian and Japanese texts, that both Chinese variants share one set, and
// that the remaining languages fall back to English.
TEST(RecoveryStrings, LanguagesWithTheirOwnTexts)
{
    EXPECT_EQ(KelvraRecoveryStrings(KelvraLanguage::ru).changeRegion, QString::fromUtf8("Сменить регион"));
    EXPECT_EQ(KelvraRecoveryStrings(KelvraLanguage::ja).disconnectAndRefresh, QString::fromUtf8("VPN を切断して更新"));
    EXPECT_EQ(KelvraRecoveryStrings(KelvraLanguage::zhHant), KelvraRecoveryStrings(KelvraLanguage::zh));
    // Walks the full list of languages, so one added later has to equal English here until it is
    // named in the exception below.
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        if (language == KelvraLanguage::ru || language == KelvraLanguage::ja || language == KelvraLanguage::zh
            || language == KelvraLanguage::zhHant) {
            continue;
        }
        EXPECT_EQ(KelvraRecoveryStrings(language), KelvraRecoveryStrings(KelvraLanguage::en)) << language.rawValue().toStdString();
    }
}
