/*
 * Carries a shrinking list of entries through up to two engine runs and writes frames along the
 * way. prepareAuthenticatedEntries splits off the links that do not parse; runPass starts an
 * engine for the entries left and hands back those without a delay, which are the input of the
 * next pass. Delays are written from the engine's callback, failures only after the last pass. The
 * tag an entry gets at the start links its delay to its profile in both passes.
 */
#include "ApplicationLibrary/probing/KelvraAuthenticatedMeasurement.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "ApplicationLibrary/probing/KelvraURLTestPages.h"
#include "ApplicationLibrary/probing/URLTestRunner.h"

#include <memory>

namespace kelvra::KelvraZovavuURLTestService {
namespace {

using KelvraEncryptedProfileProbe::Frame;
using KelvraEncryptedProfileProbe::FrameWriter;
using Clock = std::chrono::steady_clock;

// waitOfPass and runPass single out pass 1 only, so a higher count would repeat the trace page
// with the shortened wait.
constexpr int kPasses = 2;

void writeStatus(FrameWriter& writer, const QList<URLTestEntry>& entries, const QString& status)
{
    for (const URLTestEntry& entry : entries) {
        writer.write({ entry.profile.id, std::nullopt, status });
    }
}

QHash<QString, QString> tagMapOf(const QList<URLTestEntry>& entries)
{
    QHash<QString, QString> map;
    for (const URLTestEntry& entry : entries) {
        map.insert(entry.tag, entry.profile.id);
    }
    return map;
}

std::chrono::milliseconds waitOfPass(int pass, const MeasurementTiming& timing)
{
    if (pass == 1) {
        return timing.passWait;
    }
    // With the default timing and 8 s to the deadline, 7 s are left after the margin, so the wait
    // is 7 s instead of 12 s; with 0.5 s to go the difference is negative and becomes 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timing.deadline - timing.deadlineMargin - Clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(timing.passWait, left));
}

// Runs one pass over `pending`; returns the entries still without a delay, or none when
// the engine could not be created (every pending entry was then reported).
std::optional<QList<URLTestEntry>> runPass(int pass, const QList<URLTestEntry>& pending, const QString& interfaceName,
    FrameWriter& writer, std::chrono::milliseconds wait)
{
    const QHash<QString, QString> tagMap = tagMapOf(pending);
    std::unique_ptr<URLTestRunner> runner;
    try {
        // The callback owns a copy of the tag map but only refers to the writer, which therefore
        // has to outlive the runner; the runner is destroyed when this function returns.
        runner = std::make_unique<URLTestRunner>(pending, false, true, true,
            pass == 1 ? KelvraURLTestPages::checkPageURL() : KelvraURLTestPages::tracePageURL(), interfaceName, true,
            [tagMap, &writer](const QString& tag, qint32 delayMs) { writeAuthenticatedDelay(tagMap, writer, tag, delayMs); });
    } catch (...) {
        writeStatus(writer, pending, KelvraProbeStatus::unmeasuredService);
        return std::nullopt;
    }
    const QHash<QString, URLTestOutcome> outcomes = runner->handler().waitForDelays(wait);
    QList<URLTestEntry> missing;
    for (const URLTestEntry& entry : pending) {
        // value() yields a default-constructed outcome for a tag that is absent from the map.
        if (!outcomes.value(entry.tag).delay) {
            missing.append(entry);
        }
    }
    // An exception from stop() is swallowed so that the server is still closed and the missing
    // entries still reach the next pass.
    try {
        runner->stop();
    } catch (...) {
    }
    runner->server().close();
    return missing;
}

} // namespace

AuthenticatedEntries prepareAuthenticatedEntries(const QList<KelvraServerProfile>& profiles)
{
    AuthenticatedEntries prepared;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        try {
            const ParsedVlessUri parsed = KelvraVlessToRoziRudConverter::parse(profiles[i].vlessUri);
            prepared.entries.append({ profiles[i], parsed, QStringLiteral("probe-") + QString::number(i) });
        } catch (const KelvraVlessParseException&) {
            // Only a parse failure is handled per profile; another exception type would leave this
            // function and end the whole measurement.
            prepared.invalidProfileIDs.append(profiles[i].id);
        }
    }
    return prepared;
}

void measureAuthenticatedProfiles(const QList<KelvraServerProfile>& profiles, const QString& interfaceName,
    FrameWriter& writer, const MeasurementTiming& timing, const CancellationToken& cancellation)
{
    const AuthenticatedEntries prepared = prepareAuthenticatedEntries(profiles);
    for (const QString& id : prepared.invalidProfileIDs) {
        writer.write({ id, std::nullopt, KelvraProbeStatus::unmeasuredInvalidProfile });
    }
    QList<URLTestEntry> pending = prepared.entries;
    for (int pass = 1; pass <= kPasses && !pending.isEmpty() && !cancellation.isCancelled(); ++pass) {
        const auto wait = waitOfPass(pass, timing);
        // No time for another pass: the pending entries go straight to the failure frames below.
        if (wait <= std::chrono::milliseconds(0)) {
            break;
        }
        const auto missing = runPass(pass, pending, interfaceName, writer, wait);
        if (!missing) {
            // runPass has already written a status for each pending entry, so going on would
            // report them a second time as failed.
            return;
        }
        pending = *missing;
    }
    // Also reached when a cancellation kept a pass from starting; writes nothing if pending is
    // empty.
    writeStatus(writer, pending, KelvraProbeStatus::authenticatedProbeFailed);
}

void writeAuthenticatedDelay(const QHash<QString, QString>& tagMap, FrameWriter& writer, const QString& tag, qint32 delayMs)
{
    // The map covers one pass: if only probe-2 went into pass 2, a delay tagged probe-0 finds no
    // entry there.
    const auto id = tagMap.constFind(tag);
    if (id != tagMap.constEnd()) {
        writer.write({ *id, qint64(delayMs), KelvraProbeStatus::authenticatedHttps });
    }
}

} // namespace kelvra::KelvraZovavuURLTestService
