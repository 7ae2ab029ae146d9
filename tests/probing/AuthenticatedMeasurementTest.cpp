// The child's measurement run in this process over the loopback interface: tags, the two
// passes, the frames it writes and the wait of pass 2 sized to the child's deadline.

#include "ApplicationLibrary/probing/KelvraAuthenticatedMeasurement.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "tests/probing/ProbingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace kelvra;
using namespace kelvra::KelvraZovavuURLTestService;
using namespace std::chrono_literals;
using KelvraEncryptedProfileProbe::Frame;
using Clock = std::chrono::steady_clock;

namespace {

// The time runs from the start of measure() to the moment the reader decoded the line, so the
// tests can check when a frame was written as well as in what order.
struct TimedFrame {
    Frame frame;
    Clock::duration at;
};

// Runs the measurement with a writer on a pipe and collects each frame with its arrival.
QList<TimedFrame> measure(const QList<KelvraServerProfile>& profiles, const MeasurementTiming& timing,
    const CancellationToken& cancellation = {})
{
    // fds[0] is the read end and fds[1] the write end. If no pipe can be made the result is an
    // empty list, which every caller notices because it expects at least one frame.
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const auto started = Clock::now();
    QList<TimedFrame> frames;
    // Reading has to run beside the measurement: only then does the recorded time show when each
    // frame arrived, and a full pipe cannot block the writer. Until the join, this thread alone
    // touches the list of frames.
    std::thread reader([&] {
        QByteArray buffer;
        char piece[4096];
        ssize_t count = 0;
        // The loop ends on 0, when the write end has been closed and the pipe is drained, and also
        // on a read error (-1).
        while ((count = ::read(fds[0], piece, sizeof(piece))) > 0) {
            buffer.append(piece, count);
            qsizetype end = 0;
            // One read may bring half a line or several lines. Whole lines are taken off the front
            // and the rest stays for the next read: "a\nb" yields "a" and keeps "b".
            while ((end = buffer.indexOf('\n')) >= 0) {
                // A line that does not decode is dropped here, so a test sees it as a missing
                // frame.
                if (auto frame = KelvraEncryptedProfileProbe::decodeFrame(buffer.left(end))) {
                    frames.append({ *frame, Clock::now() - started });
                }
                buffer.remove(0, end + 1);
            }
        }
    });
    {
        // The inner block ends the writer's life before the descriptor it writes to is closed.
        KelvraEncryptedProfileProbe::FrameWriter writer(fds[1]);
        measureAuthenticatedProfiles(profiles, QStringLiteral("lo"), writer, timing, cancellation);
    }
    ::close(fds[1]);
    // The write end must be closed before this join. The reader waits for the end of the pipe, so
    // the opposite order would hang, and the list may only be returned once the thread is done
    // with it.
    reader.join();
    ::close(fds[0]);
    return frames;
}

QStringList statuses(const QList<TimedFrame>& frames)
{
    QStringList result;
    for (const TimedFrame& timed : frames) {
        result.append(timed.frame.id + QLatin1Char('=') + timed.frame.status);
    }
    return result;
}

// The deadline is given as a span but stored as a point in time counted from this call, so build
// the timing right where measure() is called. A value prepared earlier would already have used up
// part of its deadline.
MeasurementTiming timing(std::chrono::milliseconds passWait, std::chrono::milliseconds deadline = 60s,
    std::chrono::milliseconds margin = 1s)
{
    return { passWait, Clock::now() + deadline, margin };
}

} // namespace

TEST(AuthenticatedMeasurement, InvalidProfilesUseUpTheirPosition)
{
    const QList<KelvraServerProfile> profiles { test::serverProfile(QStringLiteral("A"), QStringLiteral("not a link")),
        test::serverProfile(QStringLiteral("B"), test::vlessLink(QStringLiteral("127.0.0.1"), 1)),
        test::serverProfile(QStringLiteral("C"), test::vlessLink(QStringLiteral("127.0.0.1"), 2)) };
    const AuthenticatedEntries prepared = prepareAuthenticatedEntries(profiles);
    EXPECT_EQ(prepared.invalidProfileIDs, QStringList { QStringLiteral("A") });
    ASSERT_EQ(prepared.entries.size(), 2);
    // Tags follow the position in the full list, counted from 0. A holds position 0 without
    // getting an entry, so B becomes probe-1 and C probe-2 although they are entries 0 and 1.
    EXPECT_EQ(prepared.entries[0].tag, QStringLiteral("probe-1"));
    EXPECT_EQ(prepared.entries[1].tag, QStringLiteral("probe-2"));
    EXPECT_EQ(prepared.entries[1].profile.id, QStringLiteral("C"));
}

TEST(AuthenticatedMeasurement, OnlyInvalidProfilesNeedNoEngine)
{
    const auto started = Clock::now();
    const auto frames = measure({ test::serverProfile(QStringLiteral("A"), QString()), test::serverProfile(QStringLiteral("B"), QStringLiteral("vless://broken")) },
        timing(30s));
    // One pass would wait 30 s, so finishing within 5 s shows that no pass was waited for.
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(statuses(frames), (QStringList { QStringLiteral("A=probe_unmeasured_invalid_profile"), QStringLiteral("B=probe_unmeasured_invalid_profile") }));
}

TEST(AuthenticatedMeasurement, LiveServersMeasuredDeadOnesFailedAfterTwoPasses)
{
    test::Listener first;
    test::Listener second;
    const QList<KelvraServerProfile> profiles { test::serverProfile(QStringLiteral("bad"), QStringLiteral("nope")),
        test::serverProfile(QStringLiteral("dead"), test::vlessLink(QStringLiteral("127.0.0.1"), test::closedPort())),
        test::serverProfile(QStringLiteral("live1"), test::vlessLink(QStringLiteral("127.0.0.1"), first.port())),
        test::serverProfile(QStringLiteral("live2"), test::vlessLink(QStringLiteral("127.0.0.1"), second.port())) };
    const auto frames = measure(profiles, timing(1000ms));

    // Invalid first, the successes as they come, the failure last; one frame each.
    ASSERT_EQ(frames.size(), 4) << statuses(frames).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(statuses(frames).first(), QStringLiteral("bad=probe_unmeasured_invalid_profile"));
    EXPECT_EQ(statuses(frames).last(), QStringLiteral("dead=authenticated_probe_failed"));
    // Either live server may answer first, so these two frames are checked for their status and
    // time but not for their order.
    for (const TimedFrame& timed : frames.mid(1, 2)) {
        EXPECT_EQ(timed.frame.status, KelvraProbeStatus::authenticatedHttps);
        ASSERT_TRUE(timed.frame.milliseconds);
        EXPECT_GE(*timed.frame.milliseconds, 0);
        // Written the moment the engine reported it, long before the pass ended.
        EXPECT_LT(timed.at, 1000ms);
    }
    // The dead server waited for both passes.
    EXPECT_GE(frames.last().at, 2000ms);
}

TEST(AuthenticatedMeasurement, SecondPassEndsBeforeTheDeadline)
{
    const QList<KelvraServerProfile> profiles { test::serverProfile(QStringLiteral("dead"),
        test::vlessLink(QStringLiteral("127.0.0.1"), test::closedPort())) };
    // Pass 1 waits 1 s; a full second pass would end after the deadline at 1.8 s.
    const auto frames = measure(profiles, timing(1000ms, 1800ms, 500ms));
    ASSERT_EQ(statuses(frames), QStringList { QStringLiteral("dead=authenticated_probe_failed") });
    EXPECT_GE(frames.first().at, 1000ms);
    // Two full passes would put this frame at 2000 ms or later, so the upper bound fails if the
    // second wait is not shortened.
    EXPECT_LT(frames.first().at, 1800ms);
}

TEST(AuthenticatedMeasurement, NoTimeLeftForASecondPassReportsTheFailureAtOnce)
{
    const QList<KelvraServerProfile> profiles { test::serverProfile(QStringLiteral("dead"),
        test::vlessLink(QStringLiteral("127.0.0.1"), test::closedPort())) };
    // After the first 500 ms only 400 ms remain, less than the margin of 500 ms, so there is no
    // room for a second pass. Two full passes would take 1000 ms and miss the bound below.
    const auto frames = measure(profiles, timing(500ms, 900ms, 500ms));
    ASSERT_EQ(statuses(frames), QStringList { QStringLiteral("dead=authenticated_probe_failed") });
    EXPECT_LT(frames.first().at, 900ms);
}

TEST(AuthenticatedMeasurement, CancelledBeforeAPassReportsPendingProfilesFailed)
{
    test::Listener live;
    CancellationToken cancellation;
    // The token is cancelled before the measurement starts. The listener is real, so the failure
    // of "live" comes from the cancellation and not from a dead server, while the invalid profile
    // still keeps its own status.
    cancellation.cancel();
    const auto frames = measure({ test::serverProfile(QStringLiteral("bad"), QString()),
                                    test::serverProfile(QStringLiteral("live"), test::vlessLink(QStringLiteral("127.0.0.1"), live.port())) },
        timing(30s), cancellation);
    EXPECT_EQ(statuses(frames), (QStringList { QStringLiteral("bad=probe_unmeasured_invalid_profile"), QStringLiteral("live=authenticated_probe_failed") }));
}

TEST(AuthenticatedMeasurement, DelaysOfTagsOutsideThePassWriteNothing)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        KelvraEncryptedProfileProbe::FrameWriter writer(fds[1]);
        // Maps the tags of the current pass to profile ids; the frame carries the id "p3" and not
        // the tag.
        const QHash<QString, QString> tagMap { { QStringLiteral("probe-3"), QStringLiteral("p3") } };
        writeAuthenticatedDelay(tagMap, writer, QStringLiteral("probe-9"), 10);
        // A delay of 0 is a valid measurement and must still give a frame.
        writeAuthenticatedDelay(tagMap, writer, QStringLiteral("probe-3"), 0);
    }
    ::close(fds[1]);
    char buffer[512];
    // With the write end closed this read cannot block: it returns the waiting bytes, or 0 if
    // nothing was written. One read is enough for the single short frame expected.
    const ssize_t count = ::read(fds[0], buffer, sizeof(buffer));
    ::close(fds[0]);
    // A failed read returns -1, and QByteArray takes a negative size as "read up to the
    // terminating zero", which the buffer need not have. Clamping to 0 gives an empty array, and
    // the size check then fails cleanly.
    const auto frames = test::framesOf(QByteArray(buffer, int(std::max<ssize_t>(count, 0))));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0], (Frame { QStringLiteral("p3"), 0, KelvraProbeStatus::authenticatedHttps }));
}
