// A batch through the probe parent and the real child inside the test's own network
// namespace: live servers measured, a dead one failed, an invalid link reported as such.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/Variant.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;

TEST(ProbeEndToEnd, LiveServersMeasuredAndADeadOneFailedThroughTheParent)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // In this variant the parent starts its own executable as the child, so the path set on the
    // next line must be the real application.
    Variant::useSystemExtension = true;
    setOwnExecutable(test::appExecutable());
    test::useTestNetworkInterface();
    // The variable is set in this process because the child inherits it. It shortens the wait for
    // the dead server as in the direct child tests.
    qputenv("KELVRA_PROBE_PASS_WAIT_MS", "700");

    test::Listener first(test::testNetworkAddress);
    test::Listener second(test::testNetworkAddress);
    const QList<KelvraServerProfile> profiles {
        test::serverProfile(QStringLiteral("de"), test::vlessLink(test::testNetworkAddress, first.port()), QStringLiteral("Germany")),
        test::serverProfile(QStringLiteral("jp"), test::vlessLink(test::testNetworkAddress, second.port()), QStringLiteral("Japan")),
        test::serverProfile(QStringLiteral("us"), test::vlessLink(test::testNetworkAddress, test::closedPort(test::testNetworkAddress))),
        test::serverProfile(QStringLiteral("xx"), QStringLiteral("vless://nothing-usable")),
    };
    // The callback runs on another thread while the main thread waits in await, so the list and
    // the flag are changed under this lock. They are read without it only after the batch has
    // ended.
    std::mutex lock;
    QStringList heard;
    bool anyOnMainThread = false;
    const ProbeResults results = test::await(measureProfiles(profiles, QStringLiteral("batch-9"), QStringLiteral("gen-3"),
        [&](const KelvraProfileLatency& result) {
            const std::lock_guard guard(lock);
            heard.append(result.profileId);
            anyOnMainThread = anyOnMainThread || QThread::currentThread() == qApp->thread();
        }));

    ASSERT_EQ(results.size(), 4);
    for (const char* live : { "de", "jp" }) {
        const KelvraLatencyResult result = results.value(QString::fromLatin1(live)).result;
        EXPECT_EQ(textOf(result.diagnosticStatus), KelvraProbeStatus::authenticatedHttps) << live;
        // Excellent requires a delay of at most 350 ms, which a listener on the same machine is
        // expected to meet.
        EXPECT_EQ(result.quality, KelvraConnectionQuality::excellent) << live;
        ASSERT_TRUE(result.latencyMs) << live;
        EXPECT_GE(*result.latencyMs, 0);
    }
    // Comparing the whole value also checks that a failed server carries neither a delay nor an
    // error text.
    EXPECT_EQ(results.value(QStringLiteral("us")).result,
        (KelvraLatencyResult { KelvraConnectionQuality::unavailable, std::nullopt, std::nullopt, KelvraLatencyStatus::fromText(KelvraProbeStatus::authenticatedProbeFailed) }));
    EXPECT_EQ(textOf(results.value(QStringLiteral("xx")).result.diagnosticStatus), KelvraProbeStatus::unmeasuredInvalidProfile);
    // An invalid link says nothing about the server, so it counts as medium like other unmeasured
    // results and not as unavailable.
    EXPECT_EQ(results.value(QStringLiteral("xx")).result.quality, KelvraConnectionQuality::medium);
    // Results that came from frames and the one for the invalid link must both carry the ids of
    // the batch that asked for them.
    for (const KelvraProfileLatency& result : results) {
        EXPECT_EQ(result.batchID, QStringLiteral("batch-9"));
        EXPECT_EQ(result.measurementGeneration, QStringLiteral("gen-3"));
    }
    // Sorting leaves out the order of arrival. What counts is that each profile was heard exactly
    // once.
    heard.sort();
    EXPECT_EQ(heard, (QStringList { QStringLiteral("de"), QStringLiteral("jp"), QStringLiteral("us"), QStringLiteral("xx") }));
    // With a child running, no callback may come on the main thread. A caller that touches
    // main-thread state has to pass the result on itself.
    EXPECT_FALSE(anyOnMainThread);
}
