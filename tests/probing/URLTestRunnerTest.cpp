// The temporary engine run in this process against loopback servers.

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/URLTestRunner.h"
#include "Library/engine/ZovavuError.h"
#include "tests/probing/ProbingTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace std::chrono_literals;

namespace {

// Starts the engine inside the test process and measures delays through outbounds on loopback
// ports, one with a listener and one without. The helper builds a stored profile and a parsed
// outbound from one and the same link, so the two halves of an entry cannot disagree about the
// port. Outcomes are looked up by tag, which is why the tags passed in must differ unless a test
// wants the engine to refuse them. Both tests end by checking that no command server is left as
// the current one.
URLTestEntry entry(const QString& tag, quint16 port)
{
    const QString link = test::vlessLink(QStringLiteral("127.0.0.1"), port);
    return { test::serverProfile(tag, link), KelvraVlessToRoziRudConverter::parse(link), tag };
}

} // namespace

TEST(URLTestRunner, MeasuresLiveOutboundsAndTimesOutDeadOnes)
{
    test::Listener live;
    ASSERT_NE(live.port(), 0);
    const QList<URLTestEntry> entries { entry(QStringLiteral("probe-0"), live.port()), entry(QStringLiteral("probe-1"), test::closedPort()) };
    // The callback appends under this lock because it need not arrive on the test's own thread.
    // The read at the end takes no lock and comes after stop() and close().
    std::mutex lock;
    QStringList reported;
    URLTestRunner runner(entries, false, true, true, QStringLiteral("https://check.example.net/generate_204"),
        QStringLiteral("lo"), true, [&](const QString& tag, qint32) {
            const std::lock_guard guard(lock);
            reported.append(tag);
        });
    const auto outcomes = runner.handler().waitForDelays(1500ms);
    runner.stop();
    runner.server().close();

    ASSERT_TRUE(outcomes.value(QStringLiteral("probe-0")).delay);
    EXPECT_GE(*outcomes.value(QStringLiteral("probe-0")).delay, 0);
    // The dead port still gets an outcome, "timeout", but is not reported through the callback, so
    // the reported list holds probe-0 alone.
    EXPECT_EQ(outcomes.value(QStringLiteral("probe-1")), URLTestOutcome::unmeasured(QStringLiteral("timeout")));
    EXPECT_EQ(reported, QStringList { QStringLiteral("probe-0") });
    EXPECT_EQ(ZovavuCommandServer::current(), nullptr);
}

TEST(URLTestRunner, AConfigurationTheEngineRefusesLeavesNothingRunning)
{
    // Two outbounds with one tag break the engine's rule of unique tags.
    const QList<URLTestEntry> entries { entry(QStringLiteral("twin"), 1), entry(QStringLiteral("twin"), 2) };
    try {
        URLTestRunner runner(entries, false, true, true, QStringLiteral("https://check.example.net/generate_204"), std::nullopt, true);
        // Reached only if the constructor does not throw. The tags clash before any port matters,
        // so ports 1 and 2 need no listener.
        FAIL() << "the engine took a configuration with duplicate tags";
    } catch (const ZovavuError& error) {
        EXPECT_EQ(error.code(), ZovavuError::invalidConfiguration);
    }
    EXPECT_EQ(ZovavuCommandServer::current(), nullptr);
}
