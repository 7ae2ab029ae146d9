/*
 * Measures the delay of server profiles with one URL-test engine, testing them in groups of four,
 * one after the other. Links are first parsed into tagged entries, the engine is created for all
 * of them, and each group's outcomes become results that a delivery object stores and reports.
 * Invalid links, a missing engine, a failed request and cancellation end in records too, so a
 * profile is not just dropped. Tags tie the steps together: what the handler is told to expect is
 * also the key under which an outcome is looked up.
 */
#include "ApplicationLibrary/probing/KelvraURLTestMeasurement.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/catalog/KelvraGraphemeText.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"
#include "ApplicationLibrary/probing/KelvraURLTestCoreConfig.h"
#include "ApplicationLibrary/probing/KelvraURLTestPages.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/UuidText.h"
#include "Library/engine/ZovavuURLTest.h"

#include <QSet>

namespace kelvra::KelvraZovavuURLTestService {
namespace {

// Must match the chunk size used in makeChunkGroup, because groups are addressed by a tag computed
// from it: start 8 means "kelvra-latency-group-2" on both sides.
constexpr qsizetype kGroupSize = 4;
constexpr qsizetype kSuffixLength = 48;
const QString kTagPrefix = QStringLiteral("kelvra-latency-");

quint64 now() { return quint64(ZovavuUptimeNanoseconds()); }


// Where the records of one call go: the result map first, then the caller's callback.
class Delivery {
public:
    Delivery(const QString& batchID, const QString& generation, const URLTestResultCallback& onResult)
        : m_batchID(batchID), m_generation(generation), m_onResult(onResult)
    {
    }

    // A record that leaves no journal line, with a probe id of its own.
    void unlogged(const QString& profileID, const KelvraLatencyResult& result, const QString& probePrefix)
    {
        const KelvraProfileLatency record = make(profileID, result, probePrefix + UuidText::random());
        m_results.insert(record.profileId, record);
        tell(record);
    }

    // A record of a tested group: stored, then its journal lines, then the callback.
    void logged(const URLTestEntry& entry, const KelvraLatencyResult& result, const QString& probeID, quint64 startNs)
    {
        const KelvraProfileLatency record = make(entry.profile.id, result, probeID);
        m_results.insert(record.profileId, record);
        // The end time is taken per record, so the records of a group share their start but not
        // their end.
        logURLTestResult(record, entry.profile, entry.parsed, startNs, now());
        tell(record);
    }

    // Moves the map out, so this has to be the last use of the object.
    URLTestResults take() { return std::move(m_results); }

private:
    KelvraProfileLatency make(const QString& profileID, const KelvraLatencyResult& result, const QString& probeID) const
    {
        return { profileID, result, m_batchID, probeID, m_generation };
    }

    void tell(const KelvraProfileLatency& record) const
    {
        if (m_onResult) {
            m_onResult(record);
        }
    }

    // These are references, so the batch id, generation and callback must outlive the object. In
    // measureProfilesBlocking they are the caller's arguments.
    const QString& m_batchID;
    const QString& m_generation;
    const URLTestResultCallback& m_onResult;
    URLTestResults m_results;
};

QString groupTag(qsizetype start) { return chunkGroupTagPrefix + QString::number(start / kGroupSize); }

// Tags unique among themselves and against the group tags of the call.
void assignTags(QList<URLTestEntry>& entries)
{
    QSet<QString> taken;
    for (qsizetype start = 0; start < entries.size(); start += kGroupSize) {
        // Group tags are reserved first. The id "group-0" would otherwise get the first group's
        // own tag; it becomes "kelvra-latency-group-0-2" instead.
        taken.insert(groupTag(start));
    }
    for (URLTestEntry& entry : entries) {
        const QString base = kTagPrefix + tagSuffix(entry.profile.id);
        QString tag = base;
        // The ids "a.b" and "a b" both give the base "kelvra-latency-a-b", so the second one gets
        // "-2". The tag chosen is itself reserved, so it also blocks a later id "a-b-2".
        for (int counter = 2; taken.contains(tag); ++counter) {
            tag = base + QLatin1Char('-') + QString::number(counter);
        }
        taken.insert(tag);
        entry.tag = tag;
    }
}

// The entries of the profiles whose links parse (one per id); the others are recorded.
QList<URLTestEntry> parseEntries(const QList<KelvraServerProfile>& profiles, Delivery& delivery)
{
    QList<URLTestEntry> entries;
    QSet<QString> seen;
    for (const KelvraServerProfile& profile : profiles) {
        if (seen.contains(profile.id)) {
            continue;
        }
        // Marked before parsing, so the first profile of an id decides even when its link is
        // invalid; a later duplicate with a good link is not tried.
        seen.insert(profile.id);
        try {
            // The tag stays empty until assignTags runs, since the number of entries decides which
            // group tags must be reserved.
            entries.append({ profile, KelvraVlessToRoziRudConverter::parse(profile.vlessUri), QString() });
        } catch (const KelvraVlessParseException&) {
            delivery.unlogged(profile.id,
                KelvraLatencyResult::unavailable(QStringLiteral("Invalid VLESS profile"), QStringLiteral("urltest_invalid_profile")),
                QStringLiteral("urltest-invalid-"));
        }
    }
    assignTags(entries);
    return entries;
}

std::unique_ptr<URLTestRunner> makeRunner(const QList<URLTestEntry>& entries, const URLTestMeasurementSettings& settings)
{
    // Every exception becomes a null runner, which the caller turns into one service-error record
    // per entry.
    try {
        if (settings.makeRunner) {
            return settings.makeRunner(entries);
        }
        return std::make_unique<URLTestRunner>(
            entries, false, false, true, KelvraURLTestPages::checkPageURL(), std::nullopt, false);
    } catch (...) {
        return nullptr;
    }
}

void testGroup(URLTestRunner& runner, const QList<URLTestEntry>& group, const QString& tag, Delivery& delivery,
    const CancellationToken& cancellation, std::chrono::milliseconds wait)
{
    QStringList probeIDs;
    QSet<QString> tags;
    for (const URLTestEntry& entry : group) {
        // Probe ids are made before the request, in group order, so the failure and the success
        // path can both pick them by index.
        probeIDs.append(QStringLiteral("urltest-") + entry.profile.id + QLatin1Char('-') + UuidText::random());
        tags.insert(entry.tag);
    }
    const quint64 startNs = now();
    // Shared ownership lets the cancellation hook below hold the handler by value and keep it
    // alive.
    const std::shared_ptr<URLTestClientHandler> handler = runner.sharedHandler();
    // Set before the request, because delays can arrive as soon as the test has been asked for.
    handler->expect(tags);
    try {
        // A throwing request fails this group alone; the caller goes on with the next one. No hook
        // is registered yet, so the early return leaves nothing to remove.
        runner.client().urlTest(tag);
    } catch (...) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            delivery.logged(group[i],
                KelvraLatencyResult::unavailable(QStringLiteral("URLTest request failed"), QStringLiteral("urltest_request_failed")),
                probeIDs[i], startNs);
        }
        return;
    }
    // Registered after expect(), which would otherwise clear a cancellation that came first.
    const quint64 hook = cancellation.onCancel([handler] { handler->cancel(); });
    // Blocks for up to the group wait. With the default of 12 seconds, ten profiles in three
    // groups wait at most 36 seconds in total.
    const QHash<QString, URLTestOutcome> outcomes = handler->waitForDelays(wait);
    // Each group registers a hook of its own on the same token, so without the removal they would
    // pile up and keep reaching for finished groups.
    cancellation.remove(hook);
    for (qsizetype i = 0; i < group.size(); ++i) {
        // A tag without an outcome counts as unmeasured. The reason text given here has no effect
        // on the result, as resultOfOutcome looks only at the delay and the cancelled flag.
        const URLTestOutcome outcome = outcomes.value(group[i].tag, URLTestOutcome::unmeasured(QStringLiteral("timeout")));
        delivery.logged(group[i], resultOfOutcome(outcome, cancellation.isCancelled()), probeIDs[i], startNs);
    }
}

} // namespace

QCoro::Task<URLTestResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, URLTestResultCallback onResult, CancellationToken cancellation,
    URLTestMeasurementSettings settings)
{
    // The lambda owns all its data, because the blocking call takes references and runs on a
    // worker thread.
    co_return co_await BlockingIO::run([profiles = std::move(profiles), batchID = std::move(batchID),
                                           generation = std::move(measurementGeneration), onResult = std::move(onResult),
                                           cancellation = std::move(cancellation), settings = std::move(settings)] {
        return measureProfilesBlocking(profiles, batchID, generation, onResult, cancellation, settings);
    });
}

URLTestResults measureProfilesBlocking(const QList<KelvraServerProfile>& profiles, const QString& batchID,
    const QString& measurementGeneration, const URLTestResultCallback& onResult, const CancellationToken& cancellation,
    const URLTestMeasurementSettings& settings)
{
    Delivery delivery(batchID, measurementGeneration, onResult);
    const QList<URLTestEntry> entries = parseEntries(profiles, delivery);
    // With no profiles, or only invalid links, no engine is created.
    if (entries.isEmpty()) {
        return delivery.take();
    }
    const std::unique_ptr<URLTestRunner> runner = makeRunner(entries, settings);
    if (!runner) {
        for (const URLTestEntry& entry : entries) {
            delivery.unlogged(entry.profile.id,
                KelvraLatencyResult::unavailable(QStringLiteral("URLTest service unavailable"), QStringLiteral("urltest_service_error")),
                QStringLiteral("urltest-service-error-"));
        }
        return delivery.take();
    }
    for (qsizetype start = 0; start < entries.size(); start += kGroupSize) {
        // Checked between groups. If the call is cancelled while the first of ten entries' groups
        // waits, entries 0 to 3 still get logged records from testGroup, and 4 to 9 are recorded
        // here without journal lines.
        if (cancellation.isCancelled()) {
            for (qsizetype i = start; i < entries.size(); ++i) {
                delivery.unlogged(entries[i].profile.id,
                    KelvraLatencyResult::unavailable(QStringLiteral("Latency refresh cancelled"), QStringLiteral("urltest_cancelled")),
                    QStringLiteral("urltest-cancelled-"));
            }
            break;
        }
        testGroup(*runner, entries.mid(start, kGroupSize), groupTag(start), delivery, cancellation, settings.groupWait);
    }
    // A failing stop is swallowed so that the server is still closed and the results gathered so
    // far are returned.
    try {
        runner->stop();
    } catch (...) {
    }
    runner->server().close();
    return delivery.take();
}

QString tagSuffix(const QString& profileID)
{
    QStringList characters;
    qsizetype begin = 0;
    // Runs up to and including the size, where the last cluster is closed without asking for a
    // boundary. An empty id never enters the loop.
    for (qsizetype end = 1; end <= profileID.size(); ++end) {
        if (end < profileID.size() && !KelvraGraphemeText::isBoundary(profileID, end)) {
            continue;
        }
        const QString character = profileID.mid(begin, end - begin);
        // The first code point decides for the whole cluster: "e" with a combining accent stays
        // intact, while an emoji made of several code points becomes a single "-". Converting to
        // UCS-4 first keeps surrogate pairs together.
        const char32_t first = character.toUcs4().value(0);
        characters.append(QChar::isLetter(first) || QChar::isNumber(first) ? character : QStringLiteral("-"));
        begin = end;
    }
    const QString replaced = characters.join(QString());
    // True for "--" and also for an empty id, where 0 equals 0, so the tag never ends in an empty
    // suffix.
    if (replaced.count(QLatin1Char('-')) == replaced.size()) {
        return UuidText::random().left(12);
    }
    // Cuts by clusters, not UTF-16 units, so no character is split, though the text may be longer
    // than 48 units.
    return characters.mid(0, kSuffixLength).join(QString());
}

KelvraLatencyResult resultOfOutcome(const URLTestOutcome& outcome, bool cancelled)
{
    // The delay is looked at before the cancelled flag, so a profile measured before the
    // cancellation keeps its result. A delay of 0 does not count as measured.
    if (outcome.delay && *outcome.delay > 0) {
        return { connectionQualityFromLatency(*outcome.delay), qint64(*outcome.delay), std::nullopt,
            KelvraLatencyStatus::fromText(QStringLiteral("urltest_success")) };
    }
    if (cancelled) {
        return KelvraLatencyResult::unavailable(QStringLiteral("Latency refresh cancelled"), QStringLiteral("urltest_cancelled"));
    }
    return KelvraLatencyResult::unavailable(QStringLiteral("URLTest timed out"), QStringLiteral("urltest_timeout"));
}

void logURLTestResult(const KelvraProfileLatency& record, const KelvraServerProfile& profile, const ParsedVlessUri& parsed,
    quint64 startNs, quint64 endNs)
{
    const KelvraLatencyResult& result = record.result;
    // Missing values are written as "nil" and "unknown", so the line has the same fields for
    // failures as for successes.
    KelvraDiagnosticsLogger::log(QStringLiteral("latency"),
        QStringLiteral("urltest_result profileId=") + record.profileId + QStringLiteral(" delay_ms=")
            + (result.latencyMs ? QString::number(*result.latencyMs) : QStringLiteral("nil")) + QStringLiteral(" status=")
            + textOf(result.diagnosticStatus).value_or(QStringLiteral("unknown")));
    KelvraDiagnosticsLogger::logLatencyProbe(KelvraLatencyProbeLogLine::urlTest(record, profile, parsed, startNs, endNs));
}

} // namespace kelvra::KelvraZovavuURLTestService
