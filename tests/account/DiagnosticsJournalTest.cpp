// The diagnostics journal: line format, redaction, the 250-line file, concurrent writers, the
// writer thread, long lines and a kill in the middle of a burst.

#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/BackgroundFileWriter.h"
#include "Library/core/JournalLine.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The file once the journal's writer has caught up.
QStringList fileLines()
{
    // The writer thread rewrites the file some time after a line is logged, so reading without
    // this wait could find an older version of it.
    KelvraDiagnosticsJournal::flush();
    const QByteArray data = AtomicFile::read(KelvraDiagnosticsJournal::filePath());
    QStringList lines;
    // Both the parse and the conversion throw on anything but a JSON array of strings, so each
    // caller also checks that the file is whole.
    for (const auto& entry : nlohmann::json::parse(data.begin(), data.end())) {
        lines.append(QString::fromStdString(entry.get<std::string>()));
    }
    return lines;
}

// Writes the file behind the journal's back, as if an earlier run had left it. The tests call it
// before they touch the journal, because the journal takes in the file's lines before its own
// first rewrite.
void writeFile(const QStringList& lines)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& line : lines) {
        array.push_back(line.toStdString());
    }
    AtomicFile::write(KelvraDiagnosticsJournal::filePath(), QByteArray::fromStdString(array.dump()));
}

// The time stamp takes 12 characters (hh:mm:ss.zzz), which is why tests use mid(12) to compare the
// rest of a line. The category must not be empty or hold a closing bracket.
const QRegularExpression kLine(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d \[[^\]]+\] .*$)"));

} // namespace

TEST(DiagnosticsJournal, RedactsMessages)
{
    struct Case {
        const char* message;
        const char* redacted;
    };
    // A key keeps its spelling and case, but its separator becomes "=", or a bare colon inside
    // JSON. "Authorization: Bearer abc123" has to lose both words after the key: taking only the
    // first would leave the token standing. Digit runs of four and six are masked even when they
    // are a port, while three or nine digits, or digits glued to letters, stay.
    const Case cases[] = {
        { "mail ann.smith@example.com now", "mail a***@example.com now" },
        { "link VLESS://0f@host.example:443?pbk=x#DE tail", "link vless://[redacted] tail" },
        { "id 123E4567-E89B-12D3-A456-426614174000 ok", "id [uuid-redacted] ok" },
        { "TOKEN: abc123 next", "TOKEN=[redacted] next" },
        { "session=abc def", "session=[redacted] def" },
        { "session_token=abc def", "session_token=[redacted] def" },
        { "Authorization: Bearer abc123", "Authorization=[redacted]" },
        { "authorization=bearer abc123 more", "authorization=[redacted] more" },
        { "sent bearer abc123 to", "sent bearer=[redacted] to" },
        { "Bearer:abc123", "Bearer=[redacted]" },
        { R"({"session_token":"abc123","ok":true})", R"({"session_token":"[redacted]","ok":true})" },
        { R"({"token": "abc123"})", R"({"token":"[redacted]"})" },
        { R"({"public_key":"KEYabc123","port":443})", R"({"public_key":"[redacted]","port":443})" },
        { "pbk=abc123 sid=ab", "pbk=[redacted] sid=ab" },
        { "public-key: abc123", "public-key=[redacted]" },
        { "code 123456 sent", "code [code-redacted] sent" },
        { "port 8443 open", "port [code-redacted] open" },
        { "long 123456789 stays", "long 123456789 stays" },
        { "xyz1234 stays", "xyz1234 stays" },
        { "HTTP 503 stays", "HTTP 503 stays" },
        { "account_operation_cancelled reason=generation_changed", "account_operation_cancelled reason=generation_changed" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KelvraDiagnosticsLogger::redact(QString::fromUtf8(c.message)), QString::fromUtf8(c.redacted)) << c.message;
    }
    // This looks for the secret itself and does not rely on the expected column: an expected text
    // that wrongly kept abc123 would satisfy the loop above but fail here.
    for (const Case& c : cases) {
        if (QByteArray(c.message).contains("abc123")) {
            EXPECT_FALSE(KelvraDiagnosticsLogger::redact(QString::fromUtf8(c.message)).contains(QStringLiteral("abc123"))) << c.message;
        }
    }
}

TEST(DiagnosticsJournal, CleansProbeFields)
{
    // An empty value becomes a dash, so a key in the probe line is never followed by nothing.
    EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QString()), QStringLiteral("-"));
    EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QStringLiteral("a b\tc")), QStringLiteral("a_b_c"));
    EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QStringLiteral("10.0.0.1:443/x+y-z_w")), QStringLiteral("10.0.0.1:443/x+y-z_w"));
    // Letters outside ASCII stay. The space and the two halves of the flag become three
    // underscores, one for each code point and not one for each UTF-16 unit, which would give
    // five.
    EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QString::fromUtf8("Zürich 東京 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")),
        QString::fromUtf8("Zürich_東京___"));
    // Fields are cut at 160 characters, with no marker to show it.
    EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QString(200, QLatin1Char('a'))), QString(160, QLatin1Char('a')));
    // One sign of a secret, in upper or lower case, replaces the whole field. redact differs here:
    // it masks the value and keeps the text around it.
    for (const char* secret : { "x BEARER y", "vless://a@b", "Token=1", "AUTHORIZATION=x" }) {
        EXPECT_EQ(KelvraDiagnosticsLogger::sanitizeField(QString::fromLatin1(secret)), QStringLiteral("[redacted]")) << secret;
    }
}

TEST(DiagnosticsJournal, LinesCarryTimeCategoryAndRedactedMessage)
{
    // Only the message goes through redaction. The category is written as the caller gave it, so
    // callers must pass fixed names there.
    KelvraDiagnosticsLogger::log(QStringLiteral("token=abc"), QStringLiteral("code 1234"));
    // This line goes into the tunnel's own store, not the app's journal. Its 1234 must come back
    // unmasked, since lines() redacts nothing when it joins the two.
    KelvraTunnelStateStore::shared().appendJournalLine(QStringLiteral("12:00:00.000 [tunnel] started 1234"));
    const QStringList lines = KelvraDiagnosticsLogger::lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(kLine.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[0].mid(12), QStringLiteral(" [token=abc] code [code-redacted]"));
    // The tunnel's lines follow as they are.
    EXPECT_EQ(lines[1], QStringLiteral("12:00:00.000 [tunnel] started 1234"));

    // Clearing empties the app's journal only; the tunnel's line is still returned.
    KelvraDiagnosticsLogger::clear();
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), QStringList { "12:00:00.000 [tunnel] started 1234" });
    // The cleared state reaches the disk through the writer too, so the test waits for it. The
    // file then holds an empty array and is not deleted.
    KelvraDiagnosticsJournal::flush();
    EXPECT_EQ(AtomicFile::read(KelvraDiagnosticsJournal::filePath()), QByteArray("[]"));
}

TEST(DiagnosticsJournal, KeepsTheNewest250LinesInAProtectedFile)
{
    QStringList old;
    for (int i = 0; i < 300; ++i) {
        old.append(QStringLiteral("old %1").arg(i));
    }
    writeFile(old);
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), old.mid(50));

    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("newest"));
    const QStringList stored = fileLines();
    ASSERT_EQ(stored.size(), 250);
    // The new line pushes out one more: "old 51" to "old 299" make 249 lines, and "newest" is the
    // 250th.
    EXPECT_EQ(stored.first(), QStringLiteral("old 51"));
    EXPECT_TRUE(stored.last().endsWith(QStringLiteral(" [app] newest")));
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), stored);
    // Only the owner may read or write the file, and this must still hold after the journal has
    // rewritten it.
    EXPECT_EQ(posixMode(KelvraDiagnosticsJournal::filePath()), 0600);
}

// The file is read by the journal's writer before its first rewrite, whenever that comes:
// lines logged before it was read follow its lines, and a clear before it was read removes
// its lines too.
TEST(DiagnosticsJournal, LinesLoggedBeforeTheFileWasReadFollowItsLines)
{
    QStringList old;
    for (int i = 0; i < 20'000; ++i) {
        old.append(QStringLiteral("12:00:00.000 [app] old %1").arg(i));
    }
    writeFile(old);
    {
        // appendLocked expects its caller to hold the journal's mutex. One lock around both calls
        // keeps lines of other threads from landing between them, and the block releases it before
        // the file is read back.
        const std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        KelvraDiagnosticsJournal::appendLocked(QStringLiteral("first new"));
        KelvraDiagnosticsJournal::appendLocked(QStringLiteral("second new"));
    }
    const QStringList stored = fileLines();
    ASSERT_EQ(stored.size(), 250);
    // Two new lines leave room for 248 old ones, "old 19752" to "old 19999". The result is the
    // same whether the writer read the file before or after the two appends.
    EXPECT_EQ(stored.mid(0, 248), old.mid(old.size() - 248));
    EXPECT_EQ(stored.mid(248), (QStringList { QStringLiteral("first new"), QStringLiteral("second new") }));
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), stored);
}

TEST(DiagnosticsJournal, AClearBeforeTheFileWasReadRemovesItsLinesToo)
{
    writeFile({ QStringLiteral("old one"), QStringLiteral("old two") });
    {
        // Clear and append share one lock, so the new line is logged straight after the clear. The
        // old lines must not come back when the file is read later.
        const std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        KelvraDiagnosticsJournal::clearLocked();
        KelvraDiagnosticsJournal::appendLocked(QStringLiteral("after the clear"));
    }
    EXPECT_EQ(fileLines(), QStringList { QStringLiteral("after the clear") });
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), QStringList { QStringLiteral("after the clear") });
}

TEST(DiagnosticsJournal, MalformedFileStartsEmpty)
{
    // One entry that is not a string spoils the whole file: "fine" is dropped along with the 7.
    AtomicFile::write(KelvraDiagnosticsJournal::filePath(), R"(["fine", 7])");
    EXPECT_TRUE(KelvraDiagnosticsLogger::lines().isEmpty());
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("after"));
    // The next write replaces the bad file. fileLines would throw if the 7 were still in it.
    EXPECT_EQ(fileLines().size(), 1);
}

TEST(DiagnosticsJournal, ConcurrentWritersAndReaders)
{
    // Together the threads log 480 lines, well over the 250 kept, so old lines are being dropped
    // while others are written and read.
    constexpr int writers = 8;
    constexpr int perWriter = 60;
    std::vector<std::thread> threads;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        // Each pass takes a fresh copy of the lines. A line seen half written would not match the
        // pattern; an empty list, likely before the first writer starts, passes.
        while (!done) {
            for (const QString& line : KelvraDiagnosticsLogger::lines()) {
                EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
            }
        }
    });
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            for (int i = 0; i < perWriter; ++i) {
                KelvraDiagnosticsLogger::log(QStringLiteral("latency"), QStringLiteral("writer_%1 line_%2").arg(w).arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Set only after all writers are joined, so that the reader keeps running for the whole burst.
    // Joining the reader before this would never return.
    done = true;
    reader.join();

    const QStringList stored = fileLines();
    ASSERT_EQ(stored.size(), KelvraDiagnosticsJournal::maximumLines);
    EXPECT_EQ(stored, KelvraDiagnosticsLogger::lines());
    // Each writer's own lines keep their order.
    QHash<QString, int> lastSeen;
    for (const QString& line : stored) {
        // The pattern takes a single digit for the writer, which fits writers 0 to 7. With more
        // than ten writers, names such as writer_10 would no longer match.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(\[latency\] (writer_\d) line_(\d+)$)")).match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int index = match.captured(2).toInt();
        // The default of -1 lets a writer's line_0 pass as its first. After that the index must
        // grow, which rules out duplicates and swapped lines but allows gaps.
        EXPECT_GT(index, lastSeen.value(match.captured(1), -1));
        lastSeen[match.captured(1)] = index;
    }
}

TEST(DiagnosticsJournal, LatencyProbeLine)
{
    // The local endpoint, the connection start and the measured time are left unset on purpose of
    // the expected text: they must be printed as "unknown", "nil" and "nil", so that each line has
    // the same keys.
    KelvraDiagnosticsLogger::LatencyProbeRecord record;
    record.regionID = QStringLiteral("de-1");
    record.regionName = QStringLiteral("Germany #1");
    record.requestedHost = QStringLiteral("de.example.net");
    record.resolvedIPs = { QStringLiteral("192.0.2.1"), QStringLiteral("2001:db8::1") };
    record.requestedPort = 443;
    record.actualRemote = QStringLiteral("192.0.2.1:443");
    record.probeOwner = QStringLiteral("child");
    record.interfaceType = QStringLiteral("wired");
    record.interfaceName = QStringLiteral("eth0");
    record.vpn = QStringLiteral("false");
    record.pathInterfaceType = QStringLiteral("wired");
    record.pathInterfaceName = QStringLiteral("eth0");
    record.pathVpn = QStringLiteral("false");
    record.probeBatchID = QStringLiteral("b1");
    record.probeID = QStringLiteral("p1");
    record.measurementGeneration = QStringLiteral("7");
    record.startNs = 100;
    // The largest unsigned 64-bit value; a conversion through a signed type would print -1
    // instead.
    record.endNs = 18446744073709551615ULL;
    record.stateEvents = QStringLiteral("preparing,ready");
    record.success = false;
    record.reason = QStringLiteral("timeout after 12345 ms");
    KelvraDiagnosticsLogger::logLatencyProbe(record);

    const QString line = KelvraDiagnosticsLogger::lines().at(0);
    EXPECT_TRUE(kLine.match(line).hasMatch());
    // Values are cleaned one by one, so spaces split the line into key=value pairs and nothing
    // else. "Germany #1" becomes "Germany__1", with one underscore for the space and one for the
    // "#", and the comma between the state events becomes an underscore as well.
    EXPECT_EQ(line.mid(12),
        QStringLiteral(" [latency-probe] region_id=de-1 region_name=Germany__1 requested_host=de.example.net "
                       "resolved_ips=192.0.2.1_2001:db8::1 requested_port=443 actual_remote=192.0.2.1:443 local_endpoint=unknown "
                       "probe_owner=child interface_type=wired interface_name=eth0 vpn=false path_interface_type=wired "
                       "path_interface_name=eth0 path_vpn=false probe_batch_id=b1 probe_id=p1 measurement_generation=7 start_ns=100 "
                       "connection_start_ns=nil end_ns=18446744073709551615 state_events=preparing_ready measured_ms=nil result=failure "
                       "reason=timeout_after_12345_ms"));

    // Latency probing appends its own finished lines under the journal's lock.
    {
        // append expects the lock to be held already and stores the text as it is: no time, no
        // category, and the 1234 is not masked.
        std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        KelvraDiagnosticsLogger::append(QStringLiteral("already finished 1234"));
    }
    EXPECT_EQ(KelvraDiagnosticsLogger::lines().last(), QStringLiteral("already finished 1234"));
}

TEST(DiagnosticsJournal, ALineIsThereAtOnceAndTheFileFollowsFromAnotherThread)
{
    // There is no flush inside the loop, so each line must be visible from memory as soon as log
    // returns. The 300 lines also pass the limit of 250, where the newest must still come last.
    for (int i = 0; i < 300; ++i) {
        KelvraDiagnosticsLogger::log(QStringLiteral("burst"), QStringLiteral("line_%1").arg(i));
        ASSERT_TRUE(KelvraDiagnosticsLogger::lines().last().endsWith(QStringLiteral(" [burst] line_%1").arg(i)));
    }
    const QStringList stored = fileLines();
    EXPECT_EQ(stored, KelvraDiagnosticsLogger::lines());
    EXPECT_TRUE(stored.last().endsWith(QStringLiteral(" [burst] line_299")));
    EXPECT_GT(KelvraDiagnosticsJournal::writer().completedWrites(), 0u);
    // Neither log nor flush may write on the calling thread: flush waits for the writer and does
    // not do its work.
    EXPECT_FALSE(KelvraDiagnosticsJournal::writer().wroteOn(std::this_thread::get_id()));
}

TEST(DiagnosticsJournal, AHugeLineIsCutWithAMarker)
{
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QString(100'000, QLatin1Char('x')));
    // A surrogate pair straddling the limit is cut before it, never in half.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x87\xa9");
    {
        std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        // The filler leaves room for exactly one more unit before the marker, and the emoji needs
        // two. Its first half would fit and its second would not.
        KelvraDiagnosticsLogger::append(QString(JournalLine::maximumLength - JournalLine::cutMarker.size() - 1, QLatin1Char('y')) + emoji
            + QString(50, QLatin1Char('y')));
    }
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("short"));

    const QStringList stored = fileLines();
    ASSERT_EQ(stored.size(), 3);
    // With plain text the cut line, marker included, fills the limit exactly.
    EXPECT_EQ(stored[0].size(), JournalLine::maximumLength);
    EXPECT_TRUE(stored[0].endsWith(QStringLiteral("xxx") + JournalLine::cutMarker));
    // One unit short of the limit: the cut moved back before the emoji, so the last character kept
    // is a "y".
    EXPECT_EQ(stored[1].size(), JournalLine::maximumLength - 1);
    EXPECT_TRUE(stored[1].endsWith(QStringLiteral("y") + JournalLine::cutMarker));
    EXPECT_TRUE(stored[2].endsWith(QStringLiteral(" [app] short")));
    const QString tunnelLine = QString(5000, QLatin1Char('t'));
    // The tunnel's store applies the same limit and marker on its own, without passing through the
    // app's journal.
    KelvraTunnelStateStore::shared().appendJournalLine(tunnelLine);
    EXPECT_EQ(KelvraTunnelStateStore::shared().journalLines().last(), tunnelLine.left(JournalLine::maximumLength - JournalLine::cutMarker.size()) + JournalLine::cutMarker);
}

// Runs only as the child of the test below: logs until it is killed, saying after each
// flush which line the file holds for sure.
TEST(DiagnosticsJournalKill, ChildLogsUntilKilled)
{
    const QString parentHome = qEnvironmentVariable("KELVRA_JOURNAL_KILL_HOME");
    // An ordinary run of the whole suite does not set the variable, so the endless loop below is
    // skipped there.
    if (parentHome.isEmpty()) {
        GTEST_SKIP() << "the killed process of DiagnosticsJournal.AKillDuringABurstLeavesAWholeFileWithEveryWrittenLine";
    }
    // Points this process at the parent's home before the first line is logged, so that both work
    // on the same journal file.
    qputenv("KELVRA_HOME", parentHome.toUtf8());
    for (int i = 0;; ++i) {
        KelvraDiagnosticsLogger::log(QStringLiteral("burst"), QStringLiteral("line_%1").arg(i));
        if (i % 100 == 99) {
            KelvraDiagnosticsJournal::flush();
            std::printf("flushed %d\n", i);
            // Standard output is a pipe here and would be buffered in large blocks. Without this
            // the parent would wait for reports still held in the child.
            std::fflush(stdout);
        }
    }
}

TEST(DiagnosticsJournal, AKillDuringABurstLeavesAWholeFileWithEveryWrittenLine)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_JOURNAL_KILL_HOME"), home());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Starts this same test program again, with a filter that picks only the child's test.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=DiagnosticsJournalKill.ChildLogsUntilKilled") });
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // The line break is part of the pattern, so a number that has arrived only in part is not
    // counted: "flushed 20" could be the start of "flushed 2099".
    const QRegularExpression flushed(QStringLiteral(R"(flushed (\d+)\n)"));
    auto lastFlushed = [&] {
        int last = -1;
        for (const QRegularExpressionMatch& match : flushed.globalMatch(QString::fromUtf8(output))) {
            last = match.captured(1).toInt();
        }
        return last;
    };
    while (lastFlushed() < 2000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    // On Unix this is SIGKILL: the child gets no chance to flush or clean up, so the file stays as
    // the last write left it.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // Reports may have arrived between the last read and the kill. They count too, and make the
    // final check stricter.
    output += child.readAllStandardOutput();
    const int confirmed = lastFlushed();
    ASSERT_GE(confirmed, 2000);

    // Whole JSON of consecutive lines, reaching at least the last line the child knew was
    // written.
    const QStringList stored = fileLines();
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_LE(stored.size(), KelvraDiagnosticsJournal::maximumLines);
    const QRegularExpression burst(QStringLiteral(R"( \[burst\] line_(\d+)$)"));
    int previous = -1;
    for (const QString& line : stored) {
        const QRegularExpressionMatch match = burst.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int index = match.captured(1).toInt();
        // The first stored line can have any number, because older ones were dropped. From there
        // each must follow the one before without a gap.
        if (previous >= 0) {
            EXPECT_EQ(index, previous + 1);
        }
        previous = index;
    }
    EXPECT_GE(previous, confirmed);
}

TEST(DiagnosticsState, TrafficSnapshotsAtMostOnceAMinute)
{
    KelvraDiagnosticsState state;
    EXPECT_EQ(state.trafficSummary(), QStringLiteral("Unknown"));
    state.recordTraffic(10, 20);
    // Comes within a minute of the first call, so it updates the summary but adds no journal line.
    // That is why the summary shows 30 and 40 while the journal shows 10 and 20.
    state.recordTraffic(30, 40);
    EXPECT_EQ(state.trafficSummary(), QStringLiteral("tx=30 rx=40"));
    // A DNS failure is kept as the last error and also logged at once; the traffic limit does not
    // hold it back.
    state.recordDnsFailure(QStringLiteral("timeout"));
    EXPECT_EQ(state.lastDnsError, QStringLiteral("timeout"));
    EXPECT_EQ(journalEntries(), (QStringList { "[traffic] traffic_snapshot tx=10 rx=20", "[dns] dns_query_failed reason=timeout" }));
    // A missing value and an empty one are shown alike.
    EXPECT_EQ(KelvraDiagnosticsState::displayValue(QString()), QStringLiteral("Unknown"));
    EXPECT_EQ(KelvraDiagnosticsState::displayValue(std::nullopt), QStringLiteral("Unknown"));
    EXPECT_EQ(KelvraDiagnosticsState::displayValue(QStringLiteral("x")), QStringLiteral("x"));
}
