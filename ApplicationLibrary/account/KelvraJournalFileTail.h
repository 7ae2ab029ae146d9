#pragma once
// Reads the newest lines of a journal file (a JSON array of strings) without reading more
// than the journal can hold: the file is read from its end, in windows that grow until they
// hold `lines` whole entries or reach `byteLimit`. A window that starts inside the array
// begins at its first entry that parses to the end. The whole file is read only when it is
// smaller than the window.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra::KelvraJournalFileTail {

struct Tail {
    // The newest entries, oldest first, at most the number asked for.
    QStringList lines;
    qint64 bytesRead = 0;
};

// An empty tail for a missing or empty file; none for a file that is not such an array (or
// whose last `byteLimit` bytes hold no entry that parses).
std::optional<Tail> read(const QString& path, qsizetype lines, qint64 byteLimit);

} // namespace kelvra::KelvraJournalFileTail
