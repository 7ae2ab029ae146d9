#pragma once
// What a log text view shows (the lines' ids and lengths, the search text, background and
// list generation it was built for) and the plan that takes it to a new list. The plan
// relies on lists that change only by lines appended at the end and removed from the
// front; any other change comes with a new generation, which rebuilds. Main thread.

#include "ApplicationLibrary/engine/LogUpdatePlan.h"
#include "Library/tunnel/LogBuffer.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra {

struct LogCoordinator {
    QList<QUuid> appliedIDs;
    // Each shown line's length in UTF-16 units, separators not counted.
    QList<int> appliedLineLengths;
    QString appliedSearchText;
    std::optional<QRgb> appliedColorHash;
    std::optional<int> appliedGeneration;
    int buildVersion = 0;

    LogUpdatePlan planUpdate(const QList<LogEntry>& logs, const QString& searchText, QRgb colorHash, int generation) const;
    // The units to delete from the front for `trimCount` lines: their lengths and separators.
    qsizetype frontLength(int trimCount) const;
};

} // namespace kelvra
