/*
 * Tests the building blocks for coroutines and threads: who owns a lock or slot, and what remains
 * when a section throws, is cancelled or loses its owner. A coroutine runs at once up to its first
 * wait, so a test can start several, act on the mutex, token or slot in between, and let
 * test::await take each to its end.
 */
#include "Library/core/AsyncMutex.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/CancellationToken.h"
#include "Library/core/KelvraRefreshTaskSlot.h"
#include "Library/core/KelvraTaskOwnership.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace kelvra;
using namespace std::chrono_literals;

namespace {

// The id is recorded once the lock is held and the guard lives until the coroutine ends, so order
// lists the sequence of owners. The mutex is used only for the call to lock(), which lets a test
// destroy it afterwards.
QCoro::Task<void> lockAndRecord(AsyncMutex& mutex, QList<int>& order, int id, std::chrono::milliseconds hold)
{
    auto guard = co_await mutex.lock();
    order.append(id);
    co_await sleepFor(hold);
}

QCoro::Task<void> lockAndThrow(AsyncMutex& mutex)
{
    auto guard = co_await mutex.lock();
    // Sleeps first so that the exception comes from a resumed coroutine, not from the call that
    // started it.
    co_await sleepFor(5ms);
    throw std::runtime_error("boom");
}

} // namespace

TEST(AsyncMutex, WaitersResumeInCallOrder)
{
    AsyncMutex mutex;
    QList<int> order;
    // The first holder keeps the lock while the others queue up in order 1..5.
    auto first = lockAndRecord(mutex, order, 0, 30ms);
    std::vector<QCoro::Task<void>> waiters;
    for (int i = 1; i <= 5; ++i) {
        waiters.push_back(lockAndRecord(mutex, order, i, 1ms));
    }
    // The count leaves out id 0, which holds the lock; ids 1 to 5 have each run as far as lock()
    // and wait there.
    EXPECT_EQ(mutex.waiting(), 5);
    test::await(std::move(first));
    for (auto& waiter : waiters) {
        test::await(std::move(waiter));
    }
    EXPECT_EQ(order, (QList<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ExceptionInGuardedSectionReleasesTheLock)
{
    AsyncMutex mutex;
    EXPECT_THROW(test::await(lockAndThrow(mutex)), std::runtime_error);
    EXPECT_FALSE(mutex.isLocked());
    QList<int> order;
    test::await(lockAndRecord(mutex, order, 7, 0ms));
    EXPECT_EQ(order, QList<int> { 7 });
}

// View models keep their write lock as a member: one destroyed while a guarded write waits
// must leave that write, and the writes queued behind it, able to end.
TEST(AsyncMutex, GuardsAndWaitersOutliveTheMutex)
{
    auto mutex = std::make_unique<AsyncMutex>();
    QList<int> order;
    auto holder = lockAndRecord(*mutex, order, 0, 10ms);
    auto waiter = lockAndRecord(*mutex, order, 1, 0ms);
    // At this point id 0 holds the lock and id 1 is queued; both must still finish, in that order.
    mutex.reset();
    const auto scribble = test::scribbleOver<AsyncMutex>();
    test::await(std::move(holder));
    test::await(std::move(waiter));
    EXPECT_EQ(order, (QList<int> { 0, 1 }));
}

TEST(CancellationToken, CallbacksRunOnceAndAtOnceWhenAlreadyCancelled)
{
    CancellationToken token;
    int calls = 0;
    token.onCancel([&] { ++calls; });
    const quint64 removed = token.onCancel([&] { calls += 100; });
    token.remove(removed);
    token.cancel();
    token.cancel();
    // A second run on the repeated cancel() would give 2, a callback that was not removed 101.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.isCancelled());
    bool ranAtOnce = false;
    token.onCancel([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
}

TEST(CancellationToken, CopiesShareStateAcrossThreads)
{
    CancellationToken token;
    CancellationToken copy = token;
    // The join comes before the read, so the flag must be visible here without any further wait.
    std::thread([copy] { copy.cancel(); }).join();
    EXPECT_TRUE(token.isCancelled());
}

TEST(CancellableSleep, CancelledBeforeStartThrowsAtOnce)
{
    CancellationToken token;
    token.cancel();
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(test::await(sleepFor(10s, token)), CancelledError);
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(CancellableSleep, CancelledFromAnotherThreadWhileWaiting)
{
    CancellationToken token;
    std::thread canceller([token] {
        std::this_thread::sleep_for(30ms);
        token.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(test::await(sleepFor(10s, token)), CancelledError);
    // Joined before it leaves scope, because destroying a joinable std::thread ends the process.
    canceller.join();
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(CancellableSleep, CompletesWhenNotCancelled)
{
    QElapsedTimer timer;
    timer.start();
    test::await(sleepFor(20ms));
    EXPECT_GE(timer.elapsed(), 19);
}

TEST(KelvraRefreshTaskSlot, NewerRunSupersedesOlderAndInvalidateEndsOwnership)
{
    KelvraRefreshTaskSlot slot;
    QList<QString> published;
    auto body = [&](QString name, std::chrono::milliseconds wait) {
        // name and wait are copied because body's parameters are gone once it returns. The
        // coroutine reads name through the closure after its sleep, so the closure has to live
        // until the run ends.
        return [&, name, wait](QUuid id) -> QCoro::Task<void> {
            co_await sleepFor(wait);
            if (slot.owns(id)) {
                published.append(name);
            }
        };
    };
    auto older = slot.run(body(QStringLiteral("older"), 40ms));
    auto newer = slot.run(body(QStringLiteral("newer"), 5ms));
    // older wakes after about 40 ms, when newer has already published and ended; it must not
    // become the owner again just because the slot is free.
    test::await(std::move(older));
    test::await(std::move(newer));
    EXPECT_EQ(published, QList<QString> { QStringLiteral("newer") });

    published.clear();
    auto invalidated = slot.run(body(QStringLiteral("invalidated"), 20ms));
    // No newer run takes over here; invalidate() alone must take ownership from the sleeping run.
    slot.invalidate();
    test::await(std::move(invalidated));
    EXPECT_TRUE(published.isEmpty());
}

TEST(KelvraRefreshTaskSlot, ARunThatThrowsRethrowsAndNoLongerOwnsTheSlot)
{
    KelvraRefreshTaskSlot slot;
    QUuid seen;
    EXPECT_THROW(test::await(slot.run([&](QUuid id) -> QCoro::Task<void> {
        seen = id;
        co_await sleepFor(1ms);
        throw std::runtime_error("failed");
    })),
        std::runtime_error);
    EXPECT_FALSE(slot.owns(seen));
    EXPECT_FALSE(slot.current().has_value());
}

// The region manager's slots are members: a manager destroyed while its refresh waits on
// the network must leave that refresh able to end (found by AddressSanitizer).
TEST(KelvraRefreshTaskSlot, ARunEndsAfterItsSlotIsDestroyed)
{
    auto slot = std::make_unique<KelvraRefreshTaskSlot>();
    bool bodyEnded = false;
    auto run = slot->run([&](QUuid) -> QCoro::Task<void> {
        co_await sleepFor(10ms);
        // Runs when the slot is already gone, so the body must not touch the slot.
        bodyEnded = true;
    });
    slot.reset();
    const auto scribble = test::scribbleOver<KelvraRefreshTaskSlot>();
    test::await(std::move(run));
    EXPECT_TRUE(bodyEnded);
}

TEST(KelvraTaskOwnership, FinishIsTrueOnlyForTheCurrentOwnerOnce)
{
    KelvraTaskOwnership ownership;
    const QUuid first = ownership.begin();
    const QUuid second = ownership.begin();
    // The second begin() took over ownership, so the late finish of first must return false and
    // leave second as the owner.
    EXPECT_FALSE(ownership.finish(first));
    EXPECT_TRUE(ownership.finish(second));
    EXPECT_FALSE(ownership.finish(second));
    EXPECT_FALSE(ownership.owner().has_value());
}

TEST(BlockingIO, ReturnsValueOffTheMainThreadAndRethrowsErrors)
{
    QThread* main = QThread::currentThread();
    const bool offMain = test::await(BlockingIO::run([main] { return QThread::currentThread() != main; }));
    EXPECT_TRUE(offMain);
    // The return type is written out because a lambda that only throws would otherwise return
    // void.
    EXPECT_THROW(test::await(BlockingIO::run([]() -> int { throw std::invalid_argument("bad"); })), std::invalid_argument);
    std::atomic<int> ran { 0 };
    // Covers a job without a result; ran can be captured by reference because it outlives the
    // awaited job.
    test::await(BlockingIO::run([&] { ran = 1; }));
    EXPECT_EQ(ran.load(), 1);
}
