// What the tool tests share, on the STUN test: a test runs once, a start without a handler
// runs nothing, and after cancel no report arrives; the page model's generations drop the
// reports of a run that was replaced.

#include "ApplicationLibrary/tools/STUNTestViewModel.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "standins/FixtureStunServer.h"
#include "tests/support/CountingSession.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolTestBase.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using RunRecorder = ToolTestRecorder<ZovavuSTUNTestHandler>;

// A start with a null handler must not use up the test's single run: the recorder started next
// still gets its result, and only the third start is refused.
TEST(ToolTestRun, RunsOnceAndNotWithoutAHandler)
{
    FixtureStunServer server;
    auto test = ZovavuNewSTUNTest();
    test->start(server.server(), nullptr);
    auto first = std::make_shared<RunRecorder>();
    test->start(server.server(), first);
    ASSERT_TRUE(waitUntil([&] { return first->ended(); }, std::chrono::seconds(30)));
    {
        QMutexLocker lock(&first->mutex);
        EXPECT_TRUE(first->result.has_value());
    }
    auto second = std::make_shared<RunRecorder>();
    test->start(server.server(), second);
    // No wait here: the refusal must have been reported by the time start returns.
    QMutexLocker lock(&second->mutex);
    ASSERT_TRUE(second->error.has_value());
    EXPECT_EQ(*second->error, QStringLiteral("This test has already run."));
    EXPECT_TRUE(second->progress.isEmpty());
}

// Two starts in a row leave the first run replaced, and its handler is then used to play a late
// report.
TEST(ToolTestRun, TheModelDropsReportsOfAnEarlierRun)
{
    const auto closed = std::make_shared<int>(0);
    QList<std::shared_ptr<ZovavuSTUNTestHandler>> handlers;
    STUNTestViewModel model;
    model.setServiceStart([&](QString, QString, std::shared_ptr<ZovavuSTUNTestHandler> handler)
                              -> QCoro::Task<std::shared_ptr<ZovavuTestSession>> {
        handlers.append(handler);
        co_return std::make_shared<CountingSession>(closed);
    });
    model.start(true);
    model.start(true);
    ASSERT_TRUE(waitUntil([&] { return handlers.size() == 2; }));
    // The session of the replaced run is closed, that of the current one stays open.
    EXPECT_EQ(*closed, 1);
    // The stale result goes first. Had it been accepted, it would have ended the run and shown its
    // own address, so the phase, address and running state checked below all tell the two runs
    // apart.
    handlers.first()->onResult({ QStringLiteral("198.51.100.1:1"), 5, 1, 1, true });
    handlers.last()->onProgress({ ZovavuSTUNPhaseBinding, QStringLiteral("203.0.113.7:4000"), 9, 0, 0 });
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuSTUNPhaseBinding; }));
    EXPECT_EQ(model.externalAddr(), QStringLiteral("203.0.113.7:4000"));
    EXPECT_TRUE(model.isRunning());
    handlers.last()->onError(QStringLiteral("gone"));
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    // The error closes the second session too.
    EXPECT_EQ(*closed, 2);
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->message, QStringLiteral("gone"));
}

} // namespace
} // namespace kelvra::test
