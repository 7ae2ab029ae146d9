// URL tests of server profiles by a temporary engine in this process, against loopback
// listeners and closed ports: records, their order, groups, cancellation and the journal.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraURLTestCoreConfig.h"
#include "ApplicationLibrary/probing/KelvraURLTestMeasurement.h"
#include "ApplicationLibrary/probing/KelvraURLTestPages.h"
#include "Library/core/UuidText.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace kelvra;
using namespace kelvra::KelvraZovavuURLTestService;
using namespace std::chrono_literals;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// The profile name ends in a number, while the log's region_name is expected to be just "Germany",
// so the lines of these profiles also check that the number is dropped.
KelvraServerProfile liveProfile(const QString& id, const test::Listener& listener)
{
    return test::serverProfile(id, test::vlessLink(kLoopback, listener.port()), QStringLiteral("Germany #2"));
}

// No delay ever comes from a closed port, so a group holding such a profile ends only at its
// deadline or by cancellation. Tests that use it therefore choose their group wait on purpose.
KelvraServerProfile deadProfile(const QString& id)
{
    return test::serverProfile(id, test::vlessLink(kLoopback, test::closedPort()));
}

KelvraServerProfile invalidProfile(const QString& id) { return test::serverProfile(id, QStringLiteral("vless://nothing-usable")); }

// What a call did, as its caller and its engine factory saw it.
struct Call {
    // Looked up by profile id, so the order in which records arrived can only be read from the two
    // lists below.
    URLTestResults results;
    QStringList heard; // profile ids in callback order
    QList<KelvraProfileLatency> records;
    // Counts calls of the factory, so it stays 0 when no profile could be parsed.
    int enginesMade = 0;
    QList<URLTestEntry> entries;
};

using Tweak = std::function<void(URLTestRunner&)>;

// Runs the blocking measurement with a fixed batch and generation and notes what both hooks
// received. The hooks refer to the local Call, which works because they are used only while the
// blocking call runs.
Call measure(const QList<KelvraServerProfile>& profiles, std::chrono::milliseconds groupWait = 3000ms,
    const CancellationToken& cancellation = {}, const std::function<void(const KelvraProfileLatency&)>& onRecord = {},
    const Tweak& tweak = {})
{
    Call call;
    URLTestMeasurementSettings settings;
    settings.groupWait = groupWait;
    settings.makeRunner = [&call, tweak](const QList<URLTestEntry>& entries) {
        // Count and entries are noted before the runner is built, so they are there even if
        // building it throws.
        ++call.enginesMade;
        call.entries = entries;
        auto runner = std::make_unique<URLTestRunner>(entries, false, false, true, KelvraURLTestPages::checkPageURL(), std::nullopt, false);
        if (tweak) {
            // The tweak sees a finished runner before the measurement gets it, which lets a test
            // break the engine between its creation and the first request.
            tweak(*runner);
        }
        return runner;
    };
    call.results = measureProfilesBlocking(profiles, QStringLiteral("batch-7"), QStringLiteral("gen-2"),
        [&call, onRecord](const KelvraProfileLatency& record) {
            // The record is stored before the test's own hook runs, so a hook that cancels does
            // not lose the record that triggered it.
            call.heard.append(record.profileId);
            call.records.append(record);
            if (onRecord) {
                onRecord(record);
            }
        },
        cancellation, settings);
    return call;
}

// An unknown id gives a default record, and a missing status becomes an empty string, so both show
// up as a plain mismatch in the comparison.
QString status(const Call& call, const char* id) { return textOf(call.results.value(QString::fromLatin1(id)).result.diagnosticStatus).value_or(QString()); }

// The probe id prefix and an upper-case UUID after it.
bool hasProbeID(const KelvraProfileLatency& record, const QString& prefix)
{
    const QString uuid = record.probeID.mid(prefix.size());
    // The cut above goes by length alone, so the prefix is checked separately. The size of 36
    // rules out extra text after the UUID, and comparing with the upper-case form rejects
    // lower-case hex digits.
    return record.probeID.startsWith(prefix) && uuid.size() == 36 && UuidText::isUuid(uuid) && uuid == uuid.toUpper();
}

// Reads everything the journal holds at the moment, so a test that counts lines must clear the
// journal before it measures.
QStringList urlTestResultLines()
{
    QStringList found;
    for (const QString& line : KelvraDiagnosticsLogger::lines()) {
        if (line.contains(QLatin1String("[latency] urltest_result profileId="))) {
            found.append(line);
        }
    }
    return found;
}

// The latency-probe line of a record, by its probe id.
test::ProbeLineFields lineOf(const KelvraProfileLatency& record)
{
    for (const test::ProbeLineFields& fields : test::latencyProbeLines()) {
        // Probe ids contain a UUID, so at most one line belongs to a record. If there is none the
        // result is empty, which the tests use to show that a record left no line.
        if (test::fieldValue(fields, "probe_id") == record.probeID) {
            return fields;
        }
    }
    return {};
}

} // namespace

TEST(URLTestMeasurement, NothingToMeasureStartsNoEngineAndWritesNoLine)
{
    KelvraDiagnosticsLogger::clear();
    // An empty list returns before the factory is asked, with no record and no callback.
    const Call empty = measure({});
    EXPECT_TRUE(empty.results.isEmpty());
    EXPECT_EQ(empty.enginesMade, 0);

    const Call invalid = measure({ invalidProfile(QStringLiteral("a")), invalidProfile(QStringLiteral("b")) });
    EXPECT_EQ(invalid.enginesMade, 0);
    // Invalid profiles still produce a record and a callback each, in the order of the list,
    // though no engine is made.
    EXPECT_EQ(invalid.heard, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    for (const KelvraProfileLatency& record : invalid.results) {
        EXPECT_EQ(record.result, (KelvraLatencyResult { KelvraConnectionQuality::unavailable, std::nullopt,
                                     QStringLiteral("Invalid VLESS profile"), KelvraLatencyStatus::fromText(QStringLiteral("urltest_invalid_profile")) }));
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-invalid-"))) << record.probeID.toStdString();
        EXPECT_EQ(record.batchID, QStringLiteral("batch-7"));
        EXPECT_EQ(record.measurementGeneration, QStringLiteral("gen-2"));
    }
    // The journal was cleared before both calls, so this covers the empty list and the invalid
    // profiles together.
    EXPECT_TRUE(KelvraDiagnosticsLogger::lines().isEmpty());
}

TEST(URLTestMeasurement, LiveServersSucceedClosedPortsTimeOutAndEachLeavesTwoLines)
{
    KelvraDiagnosticsLogger::clear();
    test::Listener first;
    test::Listener second;
    // The closed port makes the group last its full 1500 ms, which is why the wait is shorter here
    // than the default.
    const Call call = measure({ liveProfile(QStringLiteral("de"), first), deadProfile(QStringLiteral("jp")),
                                  liveProfile(QStringLiteral("us"), second) },
        1500ms);

    EXPECT_EQ(call.enginesMade, 1);
    ASSERT_EQ(call.results.size(), 3);
    for (const char* live : { "de", "us" }) {
        const KelvraLatencyResult result = call.results.value(QString::fromLatin1(live)).result;
        EXPECT_EQ(textOf(result.diagnosticStatus), QStringLiteral("urltest_success")) << live;
        EXPECT_EQ(result.quality, KelvraConnectionQuality::excellent) << live;
        ASSERT_TRUE(result.latencyMs) << live;
        EXPECT_GT(*result.latencyMs, 0);
        EXPECT_FALSE(result.error);
    }
    EXPECT_EQ(call.results.value(QStringLiteral("jp")).result, KelvraLatencyResult::unavailable(QStringLiteral("URLTest timed out"), QStringLiteral("urltest_timeout")));
    // us has its delay long before jp runs out of time, yet it is heard last: records are handed
    // out in entry order, not as the delays arrive.
    EXPECT_EQ(call.heard, (QStringList { QStringLiteral("de"), QStringLiteral("jp"), QStringLiteral("us") }));
    // The temporary engine lives in this process, so it has to be gone once the call returns.
    EXPECT_EQ(ZovavuCommandServer::current(), nullptr);

    EXPECT_EQ(urlTestResultLines().size(), 3);
    for (const KelvraProfileLatency& record : call.results) {
        SCOPED_TRACE(record.profileId.toStdString());
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-") + record.profileId + QLatin1Char('-')));
        // A missing delay is written as "nil" in both kinds of line, so one text serves this check
        // and the measured_ms check below.
        const QString delay = record.result.latencyMs ? QString::number(*record.result.latencyMs) : QStringLiteral("nil");
        EXPECT_EQ(urlTestResultLines().filter(QStringLiteral("profileId=") + record.profileId + QStringLiteral(" delay_ms=") + delay
                                               + QStringLiteral(" status=") + record.result.diagnosticStatus->text())
                      .size(),
            1);
        const test::ProbeLineFields fields = lineOf(record);
        // A record without a line would give no fields at all, so the test stops here instead of
        // failing each of the checks below.
        ASSERT_EQ(fields.size(), 24);
        EXPECT_EQ(test::fieldValue(fields, "region_id"), record.profileId);
        EXPECT_EQ(test::fieldValue(fields, "region_name"), QStringLiteral("Germany"));
        EXPECT_EQ(test::fieldValue(fields, "requested_host"), kLoopback);
        EXPECT_EQ(test::fieldValue(fields, "resolved_ips"), kLoopback);
        // The remote is expected for jp too, although nothing accepted its connection. The address
        // is already numeric, so the resolved one equals the requested one.
        EXPECT_EQ(test::fieldValue(fields, "actual_remote"), kLoopback + QLatin1Char(':') + test::fieldValue(fields, "requested_port"));
        EXPECT_EQ(test::fieldValue(fields, "local_endpoint"), QStringLiteral("unknown"));
        EXPECT_EQ(test::fieldValue(fields, "probe_owner"), QStringLiteral("zovavu-urltest"));
        EXPECT_EQ(test::fieldValue(fields, "interface_type"), QStringLiteral("unknown"));
        EXPECT_EQ(test::fieldValue(fields, "vpn"), QStringLiteral("isolated_temp_core"));
        EXPECT_EQ(test::fieldValue(fields, "path_vpn"), QStringLiteral("false"));
        EXPECT_EQ(test::fieldValue(fields, "probe_batch_id"), QStringLiteral("batch-7"));
        EXPECT_EQ(test::fieldValue(fields, "measurement_generation"), QStringLiteral("gen-2"));
        EXPECT_EQ(test::fieldValue(fields, "connection_start_ns"), QStringLiteral("nil"));
        // The times are compared as numbers, because as text a value with fewer digits could sort
        // after a longer one.
        EXPECT_LE(test::fieldValue(fields, "start_ns").toULongLong(), test::fieldValue(fields, "end_ns").toULongLong());
        EXPECT_EQ(test::fieldValue(fields, "state_events"), QStringLiteral("-"));
        EXPECT_EQ(test::fieldValue(fields, "measured_ms"), delay);
        EXPECT_EQ(test::fieldValue(fields, "result"), record.result.latencyMs ? QStringLiteral("success") : QStringLiteral("failure"));
        EXPECT_EQ(test::fieldValue(fields, "reason"), record.result.diagnosticStatus->text());
    }
}

TEST(URLTestMeasurement, GroupsOfFourCountOnlyParseableProfiles)
{
    std::vector<std::unique_ptr<test::Listener>> listeners;
    QList<KelvraServerProfile> profiles;
    for (int i = 0; i < 6; ++i) {
        // Each listener sits behind its own pointer, so it stays in place when the vector grows,
        // and it lives until the test ends, as the engine needs its port during the call.
        listeners.push_back(std::make_unique<test::Listener>());
        profiles.append(liveProfile(QStringLiteral("p%1").arg(i), *listeners.back()));
    }
    // The invalid profile goes in the middle of what would be the first four. If it were counted,
    // group 0 would hold p0 to p2 only; p3 must move up instead.
    profiles.insert(3, invalidProfile(QStringLiteral("broken")));
    KelvraDiagnosticsLogger::clear();
    const Call call = measure(profiles);

    QStringList tags;
    for (const URLTestEntry& entry : call.entries) {
        tags.append(entry.tag);
    }
    EXPECT_EQ(tags, (QStringList { QStringLiteral("kelvra-latency-p0"), QStringLiteral("kelvra-latency-p1"), QStringLiteral("kelvra-latency-p2"),
                        QStringLiteral("kelvra-latency-p3"), QStringLiteral("kelvra-latency-p4"), QStringLiteral("kelvra-latency-p5") }));
    // The engine's groups are built from these entries.
    const auto document = nlohmann::json::parse(
        makeCoreConfiguration(call.entries, false, true, KelvraURLTestPages::checkPageURL(), std::nullopt, false).toStdString());
    // The map sorts its keys, which gives the groups a fixed order to compare whatever order the
    // outbounds have.
    QMap<QString, QStringList> groups;
    for (const auto& outbound : document["outbounds"]) {
        if (outbound["type"] == "urltest") {
            for (const auto& member : outbound["outbounds"]) {
                groups[QString::fromStdString(outbound["tag"].get<std::string>())].append(QString::fromStdString(member.get<std::string>()));
            }
        }
    }
    EXPECT_EQ(groups.keys(), (QStringList { QStringLiteral("kelvra-latency-group-0"), QStringLiteral("kelvra-latency-group-1") }));
    EXPECT_EQ(groups.value(QStringLiteral("kelvra-latency-group-0")), tags.mid(0, 4));
    EXPECT_EQ(groups.value(QStringLiteral("kelvra-latency-group-1")), tags.mid(4));

    // The invalid profile is heard first, then group by group in entry order.
    EXPECT_EQ(call.heard, (QStringList { QStringLiteral("broken"), QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"),
                              QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("p5") }));
    // One group start per group, shared by its records.
    QMap<QString, QString> startOf;
    // The first record belongs to the invalid profile, which has no line and so no start time, and
    // is skipped.
    for (const KelvraProfileLatency& record : call.records.mid(1)) {
        EXPECT_EQ(textOf(record.result.diagnosticStatus), QStringLiteral("urltest_success")) << record.profileId.toStdString();
        startOf.insert(record.profileId, test::fieldValue(lineOf(record), "start_ns"));
    }
    // Four equal texts leave one element in the set, so a size of 1 means that p0 to p3 share a
    // single start.
    EXPECT_EQ(QSet<QString>({ startOf[QStringLiteral("p0")], startOf[QStringLiteral("p1")], startOf[QStringLiteral("p2")], startOf[QStringLiteral("p3")] }).size(), 1);
    EXPECT_EQ(startOf[QStringLiteral("p4")], startOf[QStringLiteral("p5")]);
    // The second group starts strictly later, since the groups run one after the other.
    EXPECT_LT(startOf[QStringLiteral("p0")].toULongLong(), startOf[QStringLiteral("p4")].toULongLong());
}

// The upper bounds belong to the better class: 350 is still excellent and 351 is good, 800 is good
// and 801 medium, 2000 is medium and 2001 slow.
TEST(URLTestMeasurement, QualityOfADelay)
{
    struct Case {
        std::optional<qint32> delay;
        bool cancelled;
        KelvraConnectionQuality quality;
        const char* status;
    };
    using Q = KelvraConnectionQuality;
    const Case cases[] = {
        { 1, false, Q::excellent, "urltest_success" },
        { 350, false, Q::excellent, "urltest_success" },
        { 351, false, Q::good, "urltest_success" },
        { 800, false, Q::good, "urltest_success" },
        { 801, false, Q::medium, "urltest_success" },
        { 2000, false, Q::medium, "urltest_success" },
        { 2001, true, Q::slow, "urltest_success" }, // a delivered delay stands after a cancellation
        { 0, false, Q::unavailable, "urltest_timeout" },
        { 0, true, Q::unavailable, "urltest_cancelled" },
        { std::nullopt, false, Q::unavailable, "urltest_timeout" },
        { std::nullopt, true, Q::unavailable, "urltest_cancelled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.delay ? *c.delay : -1) << (c.cancelled ? " cancelled" : ""));
        const KelvraLatencyResult result = resultOfOutcome({ c.delay, std::nullopt }, c.cancelled);
        EXPECT_EQ(result.quality, c.quality);
        EXPECT_EQ(textOf(result.diagnosticStatus), QString::fromLatin1(c.status));
        // Zero is no measurement here, although the client handler records it as a delay. It ends
        // as a timeout or a cancellation with no latency, just like a missing value.
        const bool measured = c.delay && *c.delay > 0;
        EXPECT_EQ(result.latencyMs, measured ? std::optional<qint64>(*c.delay) : std::nullopt);
        EXPECT_EQ(result.error.has_value(), !measured);
    }
    // Without a delay, the cancelled flag alone chooses between the two error texts.
    EXPECT_EQ(resultOfOutcome({}, false).error, QStringLiteral("URLTest timed out"));
    EXPECT_EQ(resultOfOutcome({}, true).error, QStringLiteral("Latency refresh cancelled"));
}

// Ten profiles make the groups p0 to p3, p4 to p7 and p8 to p9. The cancellation falls into the
// second, so one run shows a finished group, an interrupted one and one that never starts.
TEST(URLTestMeasurement, CancellingDuringTheSecondOfThreeGroups)
{
    std::vector<std::unique_ptr<test::Listener>> listeners;
    QList<KelvraServerProfile> profiles;
    for (int i = 0; i < 10; ++i) {
        // Group 1 holds p4 to p7: two live servers and two closed ports it waits for.
        const bool dead = i == 6 || i == 7;
        listeners.push_back(std::make_unique<test::Listener>());
        profiles.append(dead ? deadProfile(QStringLiteral("p%1").arg(i)) : liveProfile(QStringLiteral("p%1").arg(i), *listeners.back()));
    }
    KelvraDiagnosticsLogger::clear();
    CancellationToken cancellation;
    std::thread canceller;
    // A group wait of 20 s is far longer than the 400 ms before the cancellation, so the closed
    // ports cannot time out first and be reported as "urltest_timeout".
    const Call call = measure(profiles, 20s, cancellation, [&](const KelvraProfileLatency& record) {
        // Group 1 is waiting for its closed ports when the cancellation comes.
        if (record.profileId == QStringLiteral("p3")) {
            // p3 is the last record of group 0, so the clock for the cancellation starts as that
            // group ends. The thread works on its own copy of the token, and cancelling the copy
            // has to reach the running call.
            canceller = std::thread([cancellation] {
                // The pause leaves the two live servers of group 1 time to deliver their delays
                // before the cancellation.
                std::this_thread::sleep_for(400ms);
                cancellation.cancel();
            });
        }
    });
    // Joining a thread that was never started throws, so this relies on p3's record having been
    // heard.
    canceller.join();

    ASSERT_EQ(call.results.size(), 10);
    // p4 and p5 belong to the interrupted group, yet they keep the delays they had already
    // delivered.
    for (const char* id : { "p0", "p1", "p2", "p3", "p4", "p5" }) {
        EXPECT_EQ(status(call, id), QStringLiteral("urltest_success")) << id;
    }
    // These two were already being tested, so they have ordinary probe ids that include the
    // profile id, and their lines are written as for any other result.
    for (const char* id : { "p6", "p7" }) {
        const KelvraProfileLatency record = call.results.value(QString::fromLatin1(id));
        EXPECT_EQ(record.result, KelvraLatencyResult::unavailable(QStringLiteral("Latency refresh cancelled"), QStringLiteral("urltest_cancelled")));
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-") + record.profileId + QLatin1Char('-'))) << id;
        EXPECT_EQ(lineOf(record).size(), 24) << id;
    }
    // The last group was never asked. Its records are made up afterwards, with the prefix
    // "urltest-cancelled-" and without a line in the journal.
    for (const char* id : { "p8", "p9" }) {
        const KelvraProfileLatency record = call.results.value(QString::fromLatin1(id));
        EXPECT_EQ(textOf(record.result.diagnosticStatus), QStringLiteral("urltest_cancelled")) << id;
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-cancelled-"))) << id;
        EXPECT_TRUE(lineOf(record).isEmpty()) << id;
    }
    // Eight lines are the two groups that started, 4 + 4; p8 and p9 add none, though the callback
    // still hears all ten.
    EXPECT_EQ(urlTestResultLines().size(), 8);
    EXPECT_EQ(call.heard.size(), 10);
    EXPECT_EQ(ZovavuCommandServer::current(), nullptr);
}

TEST(URLTestMeasurement, RefusedRequestsAndAFailedEngine)
{
    test::Listener live;
    QList<KelvraServerProfile> profiles;
    for (int i = 0; i < 5; ++i) {
        // Five parseable profiles on one listener make two groups, p0 to p3 and p4, so the refusal
        // is seen in more than one group.
        profiles.append(liveProfile(QStringLiteral("p%1").arg(i), live));
    }
    profiles.append(invalidProfile(QStringLiteral("broken")));

    // An engine whose service has gone refuses every group's request; each group is still asked.
    KelvraDiagnosticsLogger::clear();
    const Call refused = measure(profiles, 3000ms, {}, {}, [](URLTestRunner& runner) { runner.server().closeService(); });
    ASSERT_EQ(refused.results.size(), 6);
    for (const KelvraProfileLatency& record : refused.results) {
        if (record.profileId == QStringLiteral("broken")) {
            continue;
        }
        SCOPED_TRACE(record.profileId.toStdString());
        EXPECT_EQ(record.result, (KelvraLatencyResult { KelvraConnectionQuality::unavailable, std::nullopt,
                                     QStringLiteral("URLTest request failed"), KelvraLatencyStatus::fromText(QStringLiteral("urltest_request_failed")) }));
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-") + record.profileId + QLatin1Char('-')));
        EXPECT_EQ(test::fieldValue(lineOf(record), "reason"), QStringLiteral("urltest_request_failed"));
    }
    // A refused request still leaves one line for each of the five profiles, unlike a failed
    // engine further down; the invalid profile adds none.
    EXPECT_EQ(urlTestResultLines().size(), 5);
    EXPECT_EQ(ZovavuCommandServer::current(), nullptr);

    // No engine at all: parseable profiles are "urltest_service_error", without lines.
    KelvraDiagnosticsLogger::clear();
    URLTestMeasurementSettings failing;
    // The exception must not leave the measurement: it is turned into a record for each parseable
    // profile. The call below is made directly, because measure() installs a factory of its own.
    failing.makeRunner = [](const QList<URLTestEntry>&) -> std::unique_ptr<URLTestRunner> { throw std::runtime_error("no engine"); };
    QStringList heard;
    const URLTestResults results = measureProfilesBlocking(profiles, QStringLiteral("b"), QStringLiteral("g"),
        [&heard](const KelvraProfileLatency& record) { heard.append(record.profileId); }, {}, failing);
    ASSERT_EQ(results.size(), 6);
    // The invalid profile is last in the list but heard first, and it keeps its own status
    // although the engine failed.
    EXPECT_EQ(heard.first(), QStringLiteral("broken"));
    EXPECT_EQ(textOf(results.value(QStringLiteral("broken")).result.diagnosticStatus), QStringLiteral("urltest_invalid_profile"));
    for (int i = 0; i < 5; ++i) {
        const KelvraProfileLatency record = results.value(QStringLiteral("p%1").arg(i));
        EXPECT_EQ(record.result, (KelvraLatencyResult { KelvraConnectionQuality::unavailable, std::nullopt,
                                     QStringLiteral("URLTest service unavailable"), KelvraLatencyStatus::fromText(QStringLiteral("urltest_service_error")) }));
        EXPECT_TRUE(hasProbeID(record, QStringLiteral("urltest-service-error-")));
    }
    EXPECT_TRUE(KelvraDiagnosticsLogger::lines().isEmpty());
}

// Letters and digits of any script are kept, and other characters become a dash. Dashes at the
// ends are not trimmed, and the result is cut after 48 characters.
TEST(URLTestMeasurement, TagSuffixOfAProfileID)
{
    const QString sixty = QString(60, QLatin1Char('x'));
    const QList<QPair<QString, QString>> kept {
        { QStringLiteral("de.fra-1"), QStringLiteral("de-fra-1") },
        { QStringLiteral("-abc-"), QStringLiteral("-abc-") },
        { QStringLiteral("Zürich 2"), QStringLiteral("Zürich-2") },
        { QStringLiteral("東京_٣"), QStringLiteral("東京-٣") },
        // A letter with its combining mark is one character and stays whole.
        { QStringLiteral("e\u0301!"), QStringLiteral("e\u0301-") },
        { sixty, QString(48, QLatin1Char('x')) },
        { QStringLiteral("a.") + sixty, QStringLiteral("a-") + QString(46, QLatin1Char('x')) },
    };
    // In the last pair the replaced dot counts towards the limit: "a-" takes two of the 48 places,
    // which leaves 46 for the x.
    for (const auto& [id, suffix] : kept) {
        EXPECT_EQ(tagSuffix(id), suffix) << id.toStdString();
    }
    // None of these ids has a letter or a digit, so replacing characters would leave nothing but
    // dashes, or no text at all. They get a random suffix instead: eight characters, a dash and
    // three more, in upper case.
    for (const QString& id : { QStringLiteral("§§§"), QString(), QStringLiteral("---"), QStringLiteral(" . ") }) {
        const QString suffix = tagSuffix(id);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(suffix.size(), 12);
        EXPECT_EQ(suffix, suffix.toUpper());
        EXPECT_EQ(suffix.at(8), QLatin1Char('-'));
        EXPECT_NE(suffix, tagSuffix(id)); // fresh every time
    }
}

TEST(URLTestMeasurement, DuplicateIDsAreMeasuredOnceAndEqualTagsAreMadeDistinct)
{
    // Both a.b and a-b turn into the suffix a-b, and group-0 would give the tag that the first
    // group itself uses. The repeated a.b at the end has to vanish altogether.
    test::Listener live;
    const QList<KelvraServerProfile> profiles { liveProfile(QStringLiteral("a.b"), live), liveProfile(QStringLiteral("a-b"), live),
        liveProfile(QStringLiteral("group-0"), live), liveProfile(QStringLiteral("a.b"), live) };
    const Call call = measure(profiles);

    EXPECT_EQ(call.heard, (QStringList { QStringLiteral("a.b"), QStringLiteral("a-b"), QStringLiteral("group-0") }));
    QStringList tags;
    for (const URLTestEntry& entry : call.entries) {
        tags.append(entry.tag);
    }
    // The first holder of a tag keeps it and the next one gets "-2". The third profile gets it
    // too, since "kelvra-latency-group-0" must stay free for the group.
    EXPECT_EQ(tags, (QStringList { QStringLiteral("kelvra-latency-a-b"), QStringLiteral("kelvra-latency-a-b-2"),
                        QStringLiteral("kelvra-latency-group-0-2") }));
    // Each profile finds its own delay again, which depends on the tags being distinct because the
    // delays are reported by tag.
    for (const KelvraProfileLatency& record : call.results) {
        EXPECT_EQ(textOf(record.result.diagnosticStatus), QStringLiteral("urltest_success")) << record.profileId.toStdString();
    }
}

TEST(URLTestMeasurement, RunsOnAWorkerThreadForACoroutine)
{
    test::Listener live;
    // Written by the callback and read by the test on different threads, hence atomic. The
    // callback may refer to it because the await returns only after the measurement has ended.
    std::atomic<bool> onMainThread = false;
    const URLTestResults results = test::await(KelvraZovavuURLTestService::measureProfiles({ liveProfile(QStringLiteral("de"), live) }, QStringLiteral("b"),
        QStringLiteral("g"), [&](const KelvraProfileLatency&) { onMainThread = QThread::currentThread() == qApp->thread(); }));
    EXPECT_EQ(textOf(results.value(QStringLiteral("de")).result.diagnosticStatus), QStringLiteral("urltest_success"));
    // Callbacks arrive on a thread other than the application's, so a caller that updates objects
    // of the main thread has to pass the record over itself.
    EXPECT_FALSE(onMainThread);
}
