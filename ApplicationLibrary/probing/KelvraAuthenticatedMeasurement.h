#pragma once
// The measurement the probe child runs: every server profile is URL-tested through its
// own VLESS outbound by a temporary engine whose connections are bound to the physical
// interface, and reported as one frame at least.
//
// Pass 1 tests all valid profiles against the check page; profiles without a delay get a
// second pass against the trace page; what is still missing is reported failed. A delay
// becomes an "authenticated_https" frame the moment the engine reports it. Pass 2 waits
// only as long as the time left before the child's deadline allows (never past the
// deadline minus its margin), so its failure frames are out before the child must exit.

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/probing/FrameWriter.h"
#include "ApplicationLibrary/probing/URLTestEntry.h"
#include "Library/core/CancellationToken.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

namespace kelvra::KelvraZovavuURLTestService {

struct MeasurementTiming {
    std::chrono::milliseconds passWait { 12000 };
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds deadlineMargin { 1000 };
};

struct AuthenticatedEntries {
    QList<URLTestEntry> entries;     // valid profiles, tagged "probe-" and their position
    QStringList invalidProfileIDs;   // profiles whose link does not parse, in input order
};

// Parses every profile's link; an invalid profile still uses up its position.
AuthenticatedEntries prepareAuthenticatedEntries(const QList<KelvraServerProfile>& profiles);

// Blocking; returns when every profile has been reported through `writer`. Cancellation is
// looked at before each pass only.
void measureAuthenticatedProfiles(const QList<KelvraServerProfile>& profiles, const QString& interfaceName,
    KelvraEncryptedProfileProbe::FrameWriter& writer, const MeasurementTiming& timing = {},
    const CancellationToken& cancellation = {});

// The per-delay callback of one pass: writes an "authenticated_https" frame for the profile
// whose tag this is; a tag outside the pass writes nothing.
void writeAuthenticatedDelay(const QHash<QString, QString>& tagMap, KelvraEncryptedProfileProbe::FrameWriter& writer,
    const QString& tag, qint32 delayMs);

} // namespace kelvra::KelvraZovavuURLTestService
