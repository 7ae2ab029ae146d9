#pragma once
// The product layer's event log: at most 250 finished lines, oldest first, loaded from
// "kelvra_app_diagnostics.json" in the shared directory at first use and mirrored there
// (a JSON array of strings, rewritten atomically and protected at every change). One
// process-wide lock guards the lines and the file; every operation here expects the caller
// to hold it (KelvraDiagnosticsLogger does, and so must latency probing when it appends).

#include <QString>
#include <QStringList>

#include <mutex>

namespace kelvra::KelvraDiagnosticsJournal {

inline constexpr int maximumLines = 250;
inline const QString fileName = QStringLiteral("kelvra_app_diagnostics.json");

// The journal's one lock.
std::mutex& mutex();

// Lock held for all of these. A failure to write the file is not reported: the lines in
// memory keep the change, and the next successful write stores it.
void appendLocked(const QString& line);
QStringList linesLocked();
void clearLocked();

QString filePath();

} // namespace kelvra::KelvraDiagnosticsJournal
