#pragma once
// The product layer's event log: at most 250 finished lines, oldest first, mirrored in
// "kelvra_app_diagnostics.json" in the shared directory (a JSON array of strings, rewritten
// atomically and protected). The lines in memory are the truth; the file is read and
// rewritten from the journal's own writer thread, which folds the lines added while a write
// runs into the next write, so logging never waits for the disk. The file is read before its
// first rewrite, from its end and no more than 250 lines can fill (KelvraJournalFileTail),
// and its lines go before those added meanwhile. One process-wide lock guards the lines;
// every operation here expects the caller to hold it (KelvraDiagnosticsLogger does, and so
// must latency probing when it appends).

#include <QString>
#include <QStringList>

#include <mutex>

namespace kelvra {
class BackgroundFileWriter;
}

namespace kelvra::KelvraDiagnosticsJournal {

inline constexpr int maximumLines = 250;
inline const QString fileName = QStringLiteral("kelvra_app_diagnostics.json");

// The journal's one lock.
std::mutex& mutex();

// Lock held for all of these. A line longer than JournalLine::maximumLength is cut. A
// failure to write the file is not reported: the lines in memory keep the change, and the
// next successful write stores it. linesLocked() reads the file itself when the writer has
// not yet.
void appendLocked(const QString& line);
QStringList linesLocked();
void clearLocked();

QString filePath();

// Waits until the file holds every change made before the call (tests, and a process that
// is about to end on purpose). No lock needed.
void flush();
// The journal's writer (tests and benchmarks look at where and how often it wrote).
const BackgroundFileWriter& writer();

} // namespace kelvra::KelvraDiagnosticsJournal
