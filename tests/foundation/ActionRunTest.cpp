// A control's one running action: a second start while one runs is refused, the running
// state and the end come while the run lives, and an action may delete the run's owner.

#include "ApplicationLibrary/foundation/ActionRun.h"
#include "tests/support/TestSupport.h"

#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// An action that runs until `release` is emitted.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void release();
};

TEST(ActionRunTest, OneActionAtATimeAndItsEndIsSaidOnce)
{
    Gate gate;
    ActionRun run;
    QSignalSpy finished(&run, &ActionRun::finished);
    int starts = 0;
    const ActionRun::Action action = [&]() -> QCoro::Task<void> {
        ++starts;
        co_await qCoro(&gate, &Gate::release);
    };
    EXPECT_TRUE(run.start(action));
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(run.start(action));
    EXPECT_EQ(starts, 1);
    Q_EMIT gate.release();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(finished.count(), 1);

    // A throwing action ends the run too, and the next one starts.
    EXPECT_TRUE(run.start([]() -> QCoro::Task<void> {
        throw std::runtime_error("refused");
        co_return;
    }));
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(run.start({})) << "no action, no run";
}

TEST(ActionRunTest, AnActionThatDeletesTheRunsOwnerEndsWithoutTouchingIt)
{
    Gate gate;
    auto* owner = new QObject;
    auto* run = new ActionRun(owner);
    bool ended = false;
    std::unique_ptr<std::array<char, sizeof(ActionRun)>> scribble;
    run->start([&, label = QStringLiteral("kept in the frame")]() -> QCoro::Task<void> {
        delete owner;
        scribble = scribbleOver<ActionRun>();
        co_await qCoro(&gate, &Gate::release);
        ended = label == QLatin1String("kept in the frame");
    });
    Q_EMIT gate.release();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}

} // namespace
} // namespace kelvra::test

#include "ActionRunTest.moc"
