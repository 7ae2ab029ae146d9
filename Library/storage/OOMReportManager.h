#pragma once
// The engine's memory reports (ReportManager) and the files of one: its metadata, its
// configuration copy, then every other file by name.

#include "Library/storage/OOMReportFile.h"
#include "Library/storage/ReportManager.h"

namespace kelvra {

class OOMReportManager : public ReportManager {
    Q_OBJECT

public:
    // Reports below `root` (ReportArchive::reportRoot() in the programs).
    explicit OOMReportManager(const QString& root, QObject* parent = nullptr);

    QCoro::Task<QList<OOMReportFile>> files(EngineReport report);
    // Blocking form of files().
    static QList<OOMReportFile> listFiles(const EngineReport& report);
};

} // namespace kelvra
