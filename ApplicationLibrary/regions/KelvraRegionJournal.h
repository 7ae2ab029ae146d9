#pragma once
// The region manager's lines in the diagnostics journal, one writer per category.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"

#include <QString>

namespace kelvra::KelvraRegionJournal {

inline void logApp(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("app"), message); }
inline void logLatency(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("latency"), message); }
inline void logProfile(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("profile"), message); }
inline void logRegion(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("region"), message); }

} // namespace kelvra::KelvraRegionJournal
