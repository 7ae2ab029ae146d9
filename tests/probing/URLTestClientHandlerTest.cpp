// How the temporary engine's client handler collects URL-test delays and how a wait ends.

#include "ApplicationLibrary/probing/URLTestClientHandler.h"

#include "tests/support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace kelvra;
using namespace std::chrono_literals;

namespace {

// Only tag, time and delay differ between reports; the type text is the same for each, so no
// result here can depend on it.
ZovavuOutboundGroupItem item(const char* tag, qint64 time, qint32 delay) { return { QString::fromLatin1(tag), QStringLiteral("vless"), time, delay }; }

QSet<QString> tags(std::initializer_list<const char*> names)
{
    QSet<QString> result;
    for (const char* name : names) {
        result.insert(QString::fromLatin1(name));
    }
    return result;
}

// Keeps the delays in the order the handler announced them. The callback captures this object's
// address, so a Recorder must outlive its handler and must not be moved; the tests ensure it by
// declaring the Recorder first.
struct Recorder {
    QList<QPair<QString, qint32>> calls;
    std::mutex lock;
    URLTestClientHandler::DelayCallback callback()
    {
        return [this](const QString& tag, qint32 delay) {
            // A handler can be fed from another thread, as the waiting tests below do, so the list
            // is only extended under the lock.
            const std::lock_guard guard(lock);
            calls.append({ tag, delay });
        };
    }
};

} // namespace

TEST(URLTestDelays, UntestedAndNegativeItemsAreIgnoredAndZeroCounts)
{
    Recorder recorder;
    URLTestClientHandler handler(recorder.callback());
    handler.expect(tags({ "a", "b", "c" }));
    // Time 0 marks a as untested, and b has a time but a negative delay, so neither is recorded. c
    // is recorded with 0, because at this level zero is a delay like another.
    handler.recordOutbounds({ item("a", 0, 0), item("b", 1700000000000, -1), item("c", 1700000000000, 0) });
    EXPECT_EQ(recorder.calls, (QList<QPair<QString, qint32>> { { QStringLiteral("c"), 0 } }));
    // A wait of zero does not block. a and b are still missing, so they come back with the reason
    // "timeout" beside c's measured value.
    const auto outcomes = handler.waitForDelays(0ms);
    EXPECT_EQ(outcomes.value(QStringLiteral("c")), URLTestOutcome::measured(0));
    EXPECT_EQ(outcomes.value(QStringLiteral("a")), URLTestOutcome::unmeasured(QStringLiteral("timeout")));
    EXPECT_EQ(outcomes.value(QStringLiteral("b")), URLTestOutcome::unmeasured(QStringLiteral("timeout")));
}

TEST(URLTestDelays, FirstRecordedDelayWinsWithinOneExpectation)
{
    Recorder recorder;
    URLTestClientHandler handler(recorder.callback());
    handler.expect(tags({ "a" }));
    // Within one message the later report of a tag is the one considered.
    handler.recordOutbounds({ item("a", 1, 90), item("a", 2, 40) });
    // This is a second message for a tag that already has 40, so the 10 neither changes the
    // outcome nor calls the callback again.
    handler.recordOutbounds({ item("a", 3, 10) });
    EXPECT_EQ(recorder.calls, (QList<QPair<QString, qint32>> { { QStringLiteral("a"), 40 } }));
    EXPECT_EQ(handler.waitForDelays(1s).value(QStringLiteral("a")), URLTestOutcome::measured(40));

    // A new expectation forgets the old delays.
    handler.expect(tags({ "a" }));
    handler.recordOutbounds({ item("a", 4, 15) });
    // The result is 15 and not the earlier 40, which shows that expect() must be called before
    // each new round of measuring.
    EXPECT_EQ(handler.waitForDelays(1s).value(QStringLiteral("a")), URLTestOutcome::measured(15));
}

TEST(URLTestDelays, ReportsOfUnexpectedTagsAreDropped)
{
    Recorder recorder;
    URLTestClientHandler handler(recorder.callback());
    handler.recordOutbounds({ item("a", 1, 10) });
    // Without expect() there is no tag to wait for, so the map is empty even though a report for a
    // has come in.
    EXPECT_TRUE(handler.waitForDelays(5s).isEmpty());

    handler.expect(tags({ "a" }));
    handler.recordOutbounds({ item("other", 1, 10) });
    EXPECT_TRUE(recorder.calls.isEmpty());
}

// The first report leaves b missing, so the waiter has to go on sleeping; the second one completes
// the set and ends the wait after about 40 ms.
TEST(URLTestDelays, WaitEndsAsSoonAsEveryExpectedTagHasADelay)
{
    URLTestClientHandler handler;
    handler.expect(tags({ "a", "b" }));
    std::thread engine([&] {
        std::this_thread::sleep_for(20ms);
        handler.recordOutbounds({ item("a", 1, 12) });
        std::this_thread::sleep_for(20ms);
        handler.recordOutbounds({ item("b", 1, 34) });
    });
    const auto started = std::chrono::steady_clock::now();
    const auto outcomes = handler.waitForDelays(30s);
    // The thread uses the handler by reference, so it must be joined before the handler goes out
    // of scope.
    engine.join();
    // The bound lies far above the 40 ms needed and far below the 30 s limit, so a slow machine
    // passes while a wait that ran to its deadline would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(outcomes.value(QStringLiteral("a")), URLTestOutcome::measured(12));
    EXPECT_EQ(outcomes.value(QStringLiteral("b")), URLTestOutcome::measured(34));
}

TEST(URLTestDelays, CancelEndsAWaitAndKeepsWhatWasRecorded)
{
    URLTestClientHandler handler;
    handler.expect(tags({ "a", "b" }));
    handler.recordOutbounds({ item("a", 1, 12) });
    std::thread canceller([&] {
        std::this_thread::sleep_for(30ms);
        handler.cancel();
    });
    // The cancel ends the wait after about 30 ms. a keeps its 12, and only the tag still missing
    // gets the reason "cancelled" in place of "timeout".
    const auto outcomes = handler.waitForDelays(30s);
    canceller.join();
    EXPECT_EQ(outcomes.value(QStringLiteral("a")), URLTestOutcome::measured(12));
    EXPECT_EQ(outcomes.value(QStringLiteral("b")), URLTestOutcome::unmeasured(QStringLiteral("cancelled")));
}

// expect() also resets the cancelled state, so the order matters: a cancel counts only for the
// expectation already in force. Here the wait runs its full 50 ms and reports "timeout".
TEST(URLTestDelays, ACancelBeforeExpectIsForgotten)
{
    URLTestClientHandler handler;
    handler.cancel();
    handler.expect(tags({ "a" }));
    EXPECT_EQ(handler.waitForDelays(50ms).value(QStringLiteral("a")), URLTestOutcome::unmeasured(QStringLiteral("timeout")));
}

// A disconnect at 10 ms must not shorten the wait or change the reason. The waiter sleeps again
// until the 200 ms are over, and a is reported as "timeout".
TEST(URLTestDelays, ADisconnectWakesTheWaiterWhichWaitsOnUntilTheDeadline)
{
    URLTestClientHandler handler;
    handler.expect(tags({ "a" }));
    std::thread engine([&] {
        std::this_thread::sleep_for(10ms);
        handler.disconnected(QStringLiteral("The command server closed."));
    });
    const auto started = std::chrono::steady_clock::now();
    const auto outcomes = handler.waitForDelays(200ms);
    engine.join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(outcomes.value(QStringLiteral("a")), URLTestOutcome::unmeasured(QStringLiteral("timeout")));
}

TEST(URLTestDelays, AnAsynchronousWaitResumesItsCallerWithTheOutcomes)
{
    auto handler = std::make_shared<URLTestClientHandler>();
    handler->expect(tags({ "a" }));
    // The single-shot timer fires from this thread's event loop, so the report can only arrive if
    // the asynchronous wait leaves that loop running. The lambda holds its own share of the
    // handler, which keeps it alive until then.
    QTimer::singleShot(20, [handler] { handler->recordOutbounds({ item("a", 1, 7) }); });
    const auto outcomes = test::await(URLTestClientHandler::waitAsync(handler, 10s));
    EXPECT_EQ(outcomes.value(QStringLiteral("a")), URLTestOutcome::measured(7));
}
