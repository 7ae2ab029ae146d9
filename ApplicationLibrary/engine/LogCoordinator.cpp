/*
 * Works out how to turn the shown lines into a new list by finding the last shown line in it, so
 * that lines can be appended and trimmed without a rebuild.
 */
#include "ApplicationLibrary/engine/LogCoordinator.h"

namespace kelvra {

LogUpdatePlan LogCoordinator::planUpdate(const QList<LogEntry>& logs, const QString& searchText, QRgb colorHash,
                                         int generation) const
{
    if (appliedColorHash != colorHash || appliedGeneration != generation || searchText != appliedSearchText) {
        return LogUpdatePlan::rebuild();
    }
    if (logs.isEmpty()) {
        return appliedIDs.isEmpty() ? LogUpdatePlan::unchanged() : LogUpdatePlan::rebuild();
    }
    if (appliedIDs.isEmpty()) {
        return LogUpdatePlan::rebuild();
    }
    const QUuid& last = appliedIDs.constLast();
    qsizetype k = logs.size() - 1;
    while (k >= 0 && logs[k].id != last) {
        --k;
    }
    if (k < 0) {
        return LogUpdatePlan::rebuild();
    }
    // For a, b, c shown and b, c, d given, k is 1 and trim is 1: append from index 2, drop one. A
    // negative trim would mean lines added at the front.
    const qsizetype trim = appliedIDs.size() - (k + 1);
    if (trim < 0) {
        return LogUpdatePlan::rebuild();
    }
    if (k == logs.size() - 1 && appliedIDs.size() == logs.size()) {
        return LogUpdatePlan::unchanged();
    }
    return LogUpdatePlan::incremental(int(k + 1), int(trim));
}

qsizetype LogCoordinator::frontLength(int trimCount) const
{
    // One separator per line: lengths 5 and 3 give 2 + 5 + 3 = 10.
    qsizetype length = trimCount;
    for (int i = 0; i < trimCount && i < appliedLineLengths.size(); ++i) {
        length += appliedLineLengths[i];
    }
    return length;
}

} // namespace kelvra
