#pragma once
// The engine's crash reports (ReportManager) and the files of one: its engine log, native
// log, metadata and configuration copy, in that order, each when present.

#include "Library/storage/CrashReportFile.h"
#include "Library/storage/ReportManager.h"

namespace kelvra {

class CrashReportManager : public ReportManager {
    Q_OBJECT

public:
    // Reports below `root` (ReportArchive::reportRoot() in the programs).
    explicit CrashReportManager(const QString& root, QObject* parent = nullptr);

    QCoro::Task<QList<CrashReportFile>> files(EngineReport report);
    // Blocking form of files().
    static QList<CrashReportFile> listFiles(const EngineReport& report);
};

} // namespace kelvra
