// The probe parent against fake children (small shell scripts that speak, or break, the
// protocol): frame judging, the watchdog and kill path, cancellation, the probe queue and
// the results made without a child.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/Variant.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Collects what a batch reports while it is still running. The callback keeps a pointer to this
// object, so it must outlive the batch. The lists grow together, so one index describes the same
// result in all three.
struct Heard {
    std::mutex lock;
    QList<KelvraProfileLatency> results;
    QList<Clock::duration> times;
    QList<bool> onMainThread;
    // Times count from the construction of the object and not from the start of the batch, so a
    // test that checks them creates it just before the run.
    Clock::time_point started = Clock::now();

    ResultCallback callback()
    {
        return [this](const KelvraProfileLatency& result) {
            const std::lock_guard guard(lock);
            results.append(result);
            times.append(Clock::now() - started);
            onMainThread.append(QThread::currentThread() == qApp->thread());
        };
    }
    // Taking the lock makes this usable for polling during a run. Reading the lists directly is
    // fine once the batch has been awaited.
    int count()
    {
        const std::lock_guard guard(lock);
        return int(results.size());
    }
};

class ProbeParent : public ::testing::Test {
protected:
    void SetUp() override
    {
        Variant::useSystemExtension = true;
        // The fixed answer lets the parent go on without a real network; the fake children never
        // use the interface.
        setInterfaceLookup([] { return std::optional(QStringLiteral("kpa")); });
        // The first value is how long a child may run before it gets SIGTERM, the second how long
        // it then has before it is killed. 20 seconds is far more than a well-behaved fake needs.
        setParentLimits({ 20s, 300ms });
    }

    // The lookup, the executable and the limits are shared by the whole process, so they are
    // cleared lest a later test inherit them.
    void TearDown() override
    {
        setInterfaceLookup({});
        setOwnExecutable({});
        setParentLimits({});
    }

    // A fake child whose body may name files of the test folder as @DIR@. Every start is
    // counted in @DIR@/starts.
    void useFakeChild(QByteArray body)
    {
        // The counting line must be added before the replacement, because it contains @DIR@
        // itself.
        body.prepend("echo started >> \"@DIR@/starts\"\n");
        body.replace("@DIR@", QFile::encodeName(m_folder.path()));
        setOwnExecutable(test::writeFakeChild(m_folder, body));
    }

    QString file(const char* name) const { return m_folder.filePath(QLatin1String(name)); }
    // Each start appends one line, so the line feeds are the count. If the file does not exist, no
    // child has run and the count is 0.
    int childStarts() const
    {
        QFile starts(file("starts"));
        return starts.open(QIODevice::ReadOnly) ? int(starts.readAll().count('\n')) : 0;
    }

    // The profiles differ only in their id. They share a well-formed link that is never contacted,
    // because the fake children make up their answers.
    static QList<KelvraServerProfile> profiles(const QStringList& ids)
    {
        QList<KelvraServerProfile> result;
        for (const QString& id : ids) {
            result.append(test::serverProfile(id, test::vlessLink(QStringLiteral("203.0.113.7"), 443)));
        }
        return result;
    }

    // Runs one batch to its end under fixed ids, batch-1 and gen-7, which other tests look for in
    // the results. Without a Heard the callback is empty, which the parent must accept.
    static ProbeResults run(const QStringList& ids, Heard* heard = nullptr, CancellationToken cancellation = {})
    {
        return test::await(measureProfiles(profiles(ids), QStringLiteral("batch-1"), QStringLiteral("gen-7"),
            heard ? heard->callback() : ResultCallback(), cancellation));
    }

    QTemporaryDir m_folder;
};

// For an id that is not in the results this gives an empty text instead of failing, so the
// comparison in the test reports the problem.
QString statusOf(const ProbeResults& results, const char* id)
{
    return textOf(results.value(QString::fromLatin1(id)).result.diagnosticStatus).value_or(QString());
}

} // namespace

TEST_F(ProbeParent, AHangingChildIsTerminatedThenKilledAndItsFrameStands)
{
    setParentLimits({ 1000ms, 300ms });
    // An ignored signal stays ignored across exec, so the sleep does not react to SIGTERM either.
    // exec also keeps the process id, so the number written to pid is that of the process to be
    // killed.
    useFakeChild(R"(trap '' TERM
echo $$ > "@DIR@/pid"
cat > "@DIR@/request"
printf '{"id":"a","milliseconds":42,"status":"authenticated_https"}\n'
exec sleep 30)");
    Heard heard;
    const auto started = Clock::now();
    const ProbeResults results = run({ QStringLiteral("a"), QStringLiteral("b") }, &heard);
    const auto elapsed = Clock::now() - started;

    // 42 ms is within the limit of 350 for excellent. That the child was killed later does not
    // take back a frame already accepted.
    EXPECT_EQ(results.value(QStringLiteral("a")).result,
        (KelvraLatencyResult { KelvraConnectionQuality::excellent, 42, std::nullopt, KelvraLatencyStatus::fromText(KelvraProbeStatus::authenticatedHttps) }));
    EXPECT_EQ(results.value(QStringLiteral("b")).result,
        (KelvraLatencyResult { KelvraConnectionQuality::medium, std::nullopt, std::nullopt, KelvraLatencyStatus::fromText(KelvraProbeStatus::unmeasuredProcess) }));
    // The frame was heard as it arrived, on the probe's thread; the rest after the kill.
    ASSERT_EQ(heard.count(), 2);
    EXPECT_EQ(heard.results[0].profileId, QStringLiteral("a"));
    // The frame is written at once while the child lives on, so it must be heard before the
    // watchdog's 1000 ms are over.
    EXPECT_LT(heard.times[0], 1000ms);
    EXPECT_FALSE(heard.onMainThread[0]);
    // 1000 ms until SIGTERM and 300 ms of grace make 1300 ms the earliest end. The upper bound
    // stays well below the 30 seconds of the sleep.
    EXPECT_GE(elapsed, 1300ms);
    EXPECT_LT(elapsed, 10s);

    // The child ignored SIGTERM, so only the kill ended it; it is gone, not a zombie.
    QFile pidFile(file("pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. A zombie would still be
    // found, so -1 means that the parent has also collected it.
    EXPECT_EQ(::kill(pid, 0), -1);

    // The request the child read, and its working directory removed afterwards.
    QFile requestFile(file("request"));
    ASSERT_TRUE(requestFile.open(QIODevice::ReadOnly));
    const auto request = decodeRequest(requestFile.readAll());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->version, 1);
    EXPECT_EQ(request->interfaceName, QStringLiteral("kpa"));
    ASSERT_EQ(request->profiles.size(), 2);
    EXPECT_EQ(request->profiles[0], (Profile { QStringLiteral("a"), QStringLiteral("Germany"), profiles({ QStringLiteral("a") })[0].vlessUri, std::nullopt }));
    EXPECT_TRUE(KelvraProbeDirectory::isValidName(QFileInfo(request->directory).fileName()));
    EXPECT_EQ(QFileInfo(request->directory).absolutePath(), QDir::tempPath());
    // The child was killed and had no chance to clean up, so it is the parent that removes the
    // directory.
    EXPECT_FALSE(QFileInfo::exists(request->directory));
}

TEST_F(ProbeParent, TheWatchdogsTerminateSignalEndsAChildThatHonoursIt)
{
    // With a grace of 30 seconds, an end within 10 seconds can only come from SIGTERM and not from
    // the kill.
    setParentLimits({ 500ms, 30s });
    // A shell runs a trap only after its foreground command ends, but wait is interrupted at once;
    // hence the sleep in the background. Its output is redirected so that it does not hold the
    // parent's pipe open.
    useFakeChild(R"(cat > /dev/null
sleep 30 > /dev/null &
trap 'echo terminated > "@DIR@/term"; kill $! 2>/dev/null; exit 0' TERM
wait)");
    const auto started = Clock::now();
    const ProbeResults results = run({ QStringLiteral("a") });
    EXPECT_LT(Clock::now() - started, 10s);
    EXPECT_TRUE(QFile::exists(file("term")));
    // The child exits with 0 here, yet without a frame the profile stays unmeasured; the exit code
    // does not stand in for a result.
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::unmeasuredProcess);
}

TEST_F(ProbeParent, FramesAreJudgedAndTheFirstAcceptableOneWins)
{
    // Four frames for a are refused before one is taken: no delay, a delay too large, a negative
    // one, and a failure that carries a delay. The frame with 351 counts despite its unknown extra
    // key, and the later one with 10 changes nothing. For d the failure comes first and stands
    // against the success after it.
    useFakeChild(R"(cat > /dev/null
printf '%s\n' '{"id":"zzz","milliseconds":5,"status":"authenticated_https"}' \
  '{"id":"a","status":"authenticated_https"}' \
  '{"id":"a","milliseconds":130000,"status":"authenticated_https"}' \
  '{"id":"a","milliseconds":-3,"status":"authenticated_https"}' \
  '{"id":"a","milliseconds":3,"status":"authenticated_probe_failed"}' \
  'not json at all' \
  '{"id":"b","status":"probe_unmeasured_fresh_reason"}' \
  '{"id":"a","milliseconds":351,"status":"authenticated_https","extra":true}' \
  '{"id":"a","milliseconds":10,"status":"authenticated_https"}' \
  '{"id":"d","status":"authenticated_probe_failed"}' \
  '{"id":"d","milliseconds":10,"status":"authenticated_https"}'
printf '{"id":"c","milliseconds":5,"status":"authenticated_https"}')");
    Heard heard;
    const ProbeResults results = run({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }, &heard);

    ASSERT_EQ(results.size(), 4);
    // 351 is one above the limit for excellent. The frame with 10 would have given excellent, so
    // good also shows which of the two was used.
    EXPECT_EQ(results.value(QStringLiteral("a")).result.quality, KelvraConnectionQuality::good);
    EXPECT_EQ(results.value(QStringLiteral("a")).result.latencyMs, 351);
    EXPECT_EQ(results.value(QStringLiteral("b")).result.quality, KelvraConnectionQuality::medium);
    // A status unknown to the parent but named like an unmeasured one is passed on as it is, with
    // medium quality.
    EXPECT_EQ(statusOf(results, "b"), QStringLiteral("probe_unmeasured_fresh_reason"));
    // A last line without its line feed is never read.
    EXPECT_EQ(statusOf(results, "c"), KelvraProbeStatus::unmeasuredProcess);
    EXPECT_EQ(results.value(QStringLiteral("d")).result.quality, KelvraConnectionQuality::unavailable);
    // Twelve lines lead to four callbacks, one for each requested profile. c is among them
    // although its frame was never read.
    EXPECT_EQ(heard.count(), 4);
    EXPECT_FALSE(results.contains(QStringLiteral("zzz")));

    QSet<QString> probeIDs;
    for (const KelvraProfileLatency& result : results) {
        EXPECT_EQ(result.batchID, QStringLiteral("batch-1"));
        EXPECT_EQ(result.measurementGeneration, QStringLiteral("gen-7"));
        EXPECT_TRUE(result.probeID.startsWith(QLatin1String("authenticated-")));
        // The prefix authenticated- has 14 characters and a UUID without braces has 36.
        EXPECT_EQ(result.probeID.size(), 14 + 36);
        // Raising the whole text to capitals and lowering the prefix again must change nothing, so
        // the part after the prefix has to be in capitals.
        EXPECT_EQ(result.probeID, result.probeID.toUpper().replace(QStringLiteral("AUTHENTICATED-"), QStringLiteral("authenticated-")));
        probeIDs.insert(result.probeID);
    }
    // The probe id belongs to the single result, while the batch id and the generation are shared
    // by all four.
    EXPECT_EQ(probeIDs.size(), 4);
}

TEST_F(ProbeParent, TooMuchOutputTerminatesTheChild)
{
    // The frame for a comes before the flood of 300000 characters and the one for b after it, on a
    // line of its own. If the parent went on reading, b would be measured too.
    useFakeChild(R"(cat > /dev/null
printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n'
head -c 300000 /dev/zero | tr '\0' 'x'
printf '\n{"id":"b","milliseconds":20,"status":"authenticated_https"}\n'
exec sleep 30)");
    const auto started = Clock::now();
    const ProbeResults results = run({ QStringLiteral("a"), QStringLiteral("b") });
    // The watchdog is set to 20 seconds and the child sleeps for 30, so an end within 10 shows
    // that the amount of output stopped it.
    EXPECT_LT(Clock::now() - started, 10s);
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::authenticatedHttps);
    EXPECT_EQ(statusOf(results, "b"), KelvraProbeStatus::unmeasuredProcess);
}

TEST_F(ProbeParent, DuplicateIdsGetOneResultAndOneCallbackEach)
{
    // As the real child does with such a request: refuse it whole.
    useFakeChild("cat > /dev/null\nexit 64");
    Heard heard;
    const ProbeResults results = run({ QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b") }, &heard);
    // Results are kept by id, so three entries with a repeated a give two results.
    EXPECT_EQ(results.size(), 2);
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::unmeasuredProcess);
    EXPECT_EQ(heard.count(), 2);

    // The second half takes the path without a child, where the results are made elsewhere and
    // must also come once for each id.
    setInterfaceLookup([] { return std::optional<QString>(); });
    Heard early;
    const ProbeResults unmeasured = run({ QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b") }, &early);
    EXPECT_EQ(unmeasured.size(), 2);
    EXPECT_EQ(early.count(), 2);
}

TEST_F(ProbeParent, WithoutAPhysicalNetworkNoChildStarts)
{
    useFakeChild("cat > /dev/null");
    setInterfaceLookup([] { return std::optional<QString>(); });
    Heard heard;
    const ProbeResults results = run({ QStringLiteral("a"), QStringLiteral("b") }, &heard);
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::unmeasuredPhysicalNetwork);
    EXPECT_EQ(results.value(QStringLiteral("b")).result.quality, KelvraConnectionQuality::medium);
    EXPECT_EQ(heard.count(), 2);
    // Nothing was handed to the probe's thread, so these callbacks come on the main thread. A
    // callback therefore has to cope with either thread.
    EXPECT_EQ(heard.onMainThread, (QList<bool> { true, true }));
    EXPECT_EQ(childStarts(), 0);
}

TEST_F(ProbeParent, AnEmptyBatchReturnsAtOnce)
{
    // The flag shows that an empty batch ends before the interface lookup, not merely before a
    // child is started.
    bool looked = false;
    setInterfaceLookup([&looked] {
        looked = true;
        return std::optional(QStringLiteral("kpa"));
    });
    Heard heard;
    EXPECT_TRUE(run({}, &heard).isEmpty());
    EXPECT_EQ(heard.count(), 0);
    EXPECT_FALSE(looked);
}

TEST_F(ProbeParent, ABatchCancelledWhileWaitingForItsTurnStartsNoChild)
{
    // Half a second of sleep keeps the first batch busy, so the second is still waiting in the
    // queue when it is cancelled.
    useFakeChild(R"(cat > /dev/null
sleep 0.5
printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n')");
    CancellationToken cancelled;
    QStringList order;
    // The name and the token are taken by value because the coroutine goes on after the call has
    // returned. It also uses the captures of this lambda, so the lambda must live until both tasks
    // are done.
    auto batch = [&](QString name, CancellationToken token) -> QCoro::Task<ProbeResults> {
        ProbeResults results = co_await measureProfiles(profiles({ QStringLiteral("a") }), name, QStringLiteral("g"), {}, token);
        order.append(name);
        co_return results;
    };
    auto first = batch(QStringLiteral("first"), {});
    auto second = batch(QStringLiteral("second"), cancelled);
    cancelled.cancel();
    const ProbeResults firstResults = test::await(std::move(first));
    const ProbeResults secondResults = test::await(std::move(second));
    // The cancelled batch still ends after the first one: cancelling changes its result but does
    // not let it overtake.
    EXPECT_EQ(order, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(statusOf(firstResults, "a"), KelvraProbeStatus::authenticatedHttps);
    EXPECT_EQ(statusOf(secondResults, "a"), KelvraProbeStatus::unmeasuredCancelled);
    // The one start belongs to the first batch.
    EXPECT_EQ(childStarts(), 1);
}

TEST_F(ProbeParent, ACancellationDuringTheInterfaceLookupStartsNoChild)
{
    useFakeChild("cat > /dev/null");
    CancellationToken cancellation;
    // The lookup runs when the batch already has its turn, so this cancels after the wait in the
    // queue and before the start of the child. The copy in the lambda shares its state with the
    // token given to the batch.
    setInterfaceLookup([cancellation] {
        cancellation.cancel();
        return std::optional(QStringLiteral("kpa"));
    });
    const ProbeResults results = run({ QStringLiteral("a") }, nullptr, cancellation);
    // Past the queue a cancellation is reported as unmeasuredProcess. The status
    // unmeasuredCancelled belongs to a batch cancelled while still waiting.
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::unmeasuredProcess);
    EXPECT_EQ(childStarts(), 0);
}

TEST_F(ProbeParent, CancellingTheBatchEndsTheRunningChild)
{
    useFakeChild(R"(cat > /dev/null
printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n'
exec sleep 30)");
    CancellationToken cancellation;
    Heard heard;
    auto task = measureProfiles(profiles({ QStringLiteral("a"), QStringLiteral("b") }), QStringLiteral("b1"), QStringLiteral("g"),
        heard.callback(), cancellation);
    // Waiting for the first frame makes sure that the child is running and a is settled before the
    // token is cancelled.
    ASSERT_TRUE(test::waitUntil([&] { return heard.count() == 1; }, 10s));
    const auto cancelledAt = Clock::now();
    cancellation.cancel();
    const ProbeResults results = test::await(std::move(task));
    // Five seconds is below both the 20 seconds of the watchdog and the 30 of the sleep, so the
    // end must come from the cancellation.
    EXPECT_LT(Clock::now() - cancelledAt, 5s);
    // Cancelling keeps what was measured: a holds its frame, and just b, which had none, is filled
    // in as unmeasured.
    EXPECT_EQ(statusOf(results, "a"), KelvraProbeStatus::authenticatedHttps);
    EXPECT_EQ(statusOf(results, "b"), KelvraProbeStatus::unmeasuredProcess);
}

TEST_F(ProbeParent, BatchesRunStrictlyOneAfterAnother)
{
    // Two children at the same time would write two begin lines in a row, which the comparison of
    // the log at the end would show.
    useFakeChild(R"(echo begin >> "@DIR@/log"
cat > /dev/null
sleep 0.3
printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n'
echo end >> "@DIR@/log")");
    QStringList events;
    setInterfaceLookup([&events] {
        // The lookup may run on another thread, so the entry is passed to the main thread, where
        // the done entries are added as well. The list thus needs no lock.
        QMetaObject::invokeMethod(qApp, [&events] { events.append(QStringLiteral("lookup")); });
        return std::optional(QStringLiteral("kpa"));
    });
    auto batch = [&](QString name) -> QCoro::Task<void> {
        co_await measureProfiles(profiles({ QStringLiteral("a") }), name, QStringLiteral("g"));
        events.append(QStringLiteral("done"));
    };
    auto first = batch(QStringLiteral("first"));
    auto second = batch(QStringLiteral("second"));
    auto third = batch(QStringLiteral("third"));
    test::await(std::move(first));
    test::await(std::move(second));
    test::await(std::move(third));
    // An entry passed on in this way may arrive after the batches were awaited, so the test waits
    // for all six: three lookups and three ends.
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 6; }));
    // The next lookup comes only after the batch before it is done, so the interface is chosen
    // afresh for each batch and not when it is queued.
    EXPECT_EQ(events.join(QLatin1Char(' ')), QStringLiteral("lookup done lookup done lookup done"));
    QFile log(file("log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("begin\nend\nbegin\nend\nbegin\nend\n"));
}

TEST_F(ProbeParent, NoChildWithoutAnExecutableOrForAnOversizedRequest)
{
    setOwnExecutable({});
    EXPECT_EQ(statusOf(run({ QStringLiteral("a") }), "a"), KelvraProbeStatus::unmeasuredProcess);
    // A path at which there is no file must end like an unset path: an unmeasured result instead
    // of a wait for a child that never starts.
    setOwnExecutable(m_folder.filePath(QStringLiteral("missing")));
    EXPECT_EQ(statusOf(run({ QStringLiteral("a") }), "a"), KelvraProbeStatus::unmeasuredProcess);

    useFakeChild("cat > /dev/null");
    QList<KelvraServerProfile> large;
    // 40 links of 16000 characters make 640000 characters before any other field is counted, which
    // is over the size a request may have.
    for (int i = 0; i < 40; ++i) {
        large.append(test::serverProfile(QString::number(i), QString(16000, QLatin1Char('u'))));
    }
    const ProbeResults results = test::await(measureProfiles(large, QStringLiteral("b"), QStringLiteral("g")));
    EXPECT_EQ(results.size(), 40);
    EXPECT_EQ(statusOf(results, "0"), KelvraProbeStatus::unmeasuredProcess);
    // The fake child is in place and would have been counted, so the size of the request is what
    // kept it from starting.
    EXPECT_EQ(childStarts(), 0);
}

TEST_F(ProbeParent, OutsideTheSystemExtensionVariantTheSiblingProgramIsStarted)
{
    Variant::useSystemExtension = false;
    useFakeChild(R"(cat > /dev/null
printf '{"id":"a","milliseconds":20,"status":"authenticated_https"}\n')");
    // The fake is renamed to the sibling's name, and the path kelvra set next has no file behind
    // it. A measured result can therefore only come from KelvraProfileProbe in the same folder.
    QFile::rename(ownExecutable(), file("KelvraProfileProbe"));
    setOwnExecutable(file("kelvra"));
    EXPECT_EQ(statusOf(run({ QStringLiteral("a") }), "a"), KelvraProbeStatus::authenticatedHttps);
    Variant::useSystemExtension = true;
}

TEST(ProbeResult, QualityFromTheStatusAndTheDelay)
{
    struct Case {
        QString status;
        std::optional<qint64> milliseconds;
        KelvraConnectionQuality quality;
    };
    using Q = KelvraConnectionQuality;
    // The delays lie on both sides of each limit: 350 and 351, 800 and 801, 2000 and 2001. Without
    // a delay the status decides: a failed probe is unavailable, an unmeasured one medium.
    const Case cases[] = {
        { KelvraProbeStatus::authenticatedHttps, 0, Q::excellent },
        { KelvraProbeStatus::authenticatedHttps, 350, Q::excellent },
        { KelvraProbeStatus::authenticatedHttps, 351, Q::good },
        { KelvraProbeStatus::authenticatedHttps, 800, Q::good },
        { KelvraProbeStatus::authenticatedHttps, 801, Q::medium },
        { KelvraProbeStatus::authenticatedHttps, 2000, Q::medium },
        { KelvraProbeStatus::authenticatedHttps, 2001, Q::slow },
        { KelvraProbeStatus::authenticatedHttps, 120000, Q::slow },
        { KelvraProbeStatus::authenticatedProbeFailed, std::nullopt, Q::unavailable },
        { KelvraProbeStatus::unmeasuredService, std::nullopt, Q::medium },
        { KelvraProbeStatus::unmeasuredCancelled, std::nullopt, Q::medium },
    };
    for (const Case& c : cases) {
        const KelvraProfileLatency result = probeResult(QStringLiteral("p"), c.status, c.milliseconds, QStringLiteral("b"), QStringLiteral("g"));
        EXPECT_EQ(result.result.quality, c.quality) << c.status.toStdString() << " " << c.milliseconds.value_or(-1);
        // A delay is passed on only with authenticated_https; the other statuses must leave it
        // unset.
        EXPECT_EQ(result.result.latencyMs, c.status == KelvraProbeStatus::authenticatedHttps ? c.milliseconds : std::nullopt);
        EXPECT_EQ(textOf(result.result.diagnosticStatus), c.status);
        EXPECT_FALSE(result.result.error);
    }
}
