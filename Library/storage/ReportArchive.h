#pragma once
// Where engine reports live and how one is packed for sharing.
//
// Layout, below reportRoot() (the engine's report path; both programs set up the engine
// with it):
//   crash_reports/<id>/  a crash report: metadata.json, configuration.json, engine.log,
//                        native.log (each may be missing)
//   oom_reports/<id>/    a memory report: metadata.json, configuration.json, memory.txt and
//                        any other files
// and in either folder the empty read marker ".read" once the user has opened the report.
// metadata.json is one flat JSON object of texts (ReportMetadata). A report is written
// under a hidden name and renamed into place, so a folder with a report id is complete;
// ids are plain file names (isSafeReportID), anything else in these folders is not a report.

#include "Library/storage/ReportType.h"

#include <QString>
#include <QUrl>

namespace kelvra {

class ReportArchive {
public:
    ReportArchive() = delete;

    static const QString readMarkerFileName;
    static const QString configFileName;
    static const QString metadataFileName;
    static const QString engineLogFileName;
    static const QString nativeLogFileName;
    static const QString memoryStatusFileName;
    // The origin of reports that came from a TV device through a report transfer.
    static const QString tvOSDeviceOrigin;

    // "crash_reports" or "oom_reports": the folder of a kind below the report root, and the
    // folder of its archives below the cache directory.
    static QString directoryName(ReportType type);
    // <shared directory>/reports.
    static QString reportRoot();
    static QString reportDirectory(ReportType type, const QString& root = reportRoot());

    // One plain file name of letters, digits, ".", "_" and "-", at most 128 of them, and not
    // "." or "..". Nothing else is ever turned into a path.
    static bool isSafeReportID(const QString& id);

    // Packs the report folder `sourceDirectory` into <cache>/<directoryName>/<archiveName>.zip
    // and returns the archive's location. The archive holds every regular file of the folder
    // (subfolders included) except the read marker and, unless `includeConfiguration`, the
    // configuration copy; links and special files are never taken, nor followed. The folder
    // itself is left as it is. Exports of one archive name run one at a time, each staging its
    // copy in a fresh folder that is removed afterwards, and the new archive replaces an
    // earlier one at once; when the export fails, an earlier archive stays as it was.
    // Throws ReportError for a bad name, the copy's DomainError("KelvraFiles", …) or the
    // archive writer's ZovavuError. Blocking: run it through BlockingIO.
    static QUrl exportReportArchive(const QString& directoryName, const QString& archiveName, const QUrl& sourceDirectory,
                                    bool includeConfiguration);
};

// The report screens' name for the same routine.
inline constexpr auto& makeReportArchive = ReportArchive::exportReportArchive;

} // namespace kelvra
