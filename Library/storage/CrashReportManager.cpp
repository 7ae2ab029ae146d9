/*
 * Lists the recognised files of a crash report folder, each with its kind and local URL, in the
 * order of the kinds. files() hands the blocking listFiles() to BlockingIO and awaits its result.
 */
#include "Library/storage/CrashReportManager.h"

#include "Library/core/BlockingIO.h"
#include "Library/storage/ReportArchive.h"

#include <algorithm>

namespace kelvra {
namespace {

// Compares whole names, case included; none tells listFiles() to leave the file out.
std::optional<CrashReportFile::Kind> kindOf(const QString& name)
{
    if (name == ReportArchive::engineLogFileName) {
        return CrashReportFile::Kind::engineLog;
    }
    if (name == ReportArchive::nativeLogFileName) {
        return CrashReportFile::Kind::nativeLog;
    }
    if (name == ReportArchive::metadataFileName) {
        return CrashReportFile::Kind::metadata;
    }
    if (name == ReportArchive::configFileName) {
        return CrashReportFile::Kind::configuration;
    }
    return std::nullopt;
}

} // namespace

CrashReportManager::CrashReportManager(const QString& root, QObject* parent)
    : ReportManager(ReportType::crash, root, parent)
{
}

QList<CrashReportFile> CrashReportManager::listFiles(const EngineReport& report)
{
    QList<CrashReportFile> files;
    const QString folder = report.directory.toLocalFile();
    for (const QString& name : fileNames(report)) {
        if (const auto kind = kindOf(name)) {
            files.append({ *kind, name, QUrl::fromLocalFile(folder + QLatin1Char('/') + name) });
        }
    }
    // Sorts by enumerator position, so the result does not depend on the order fileNames() gives,
    // and reordering Kind would reorder the list.
    std::sort(files.begin(), files.end(), [](const CrashReportFile& a, const CrashReportFile& b) { return a.kind < b.kind; });
    return files;
}

QCoro::Task<QList<CrashReportFile>> CrashReportManager::files(EngineReport report)
{
    // The closure holds its own copy of the report and, as listFiles() is static, needs no manager
    // object.
    co_return co_await BlockingIO::run([report] { return listFiles(report); });
}

} // namespace kelvra
