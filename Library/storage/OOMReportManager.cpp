/*
 * Lists the files of one memory report, each classed by its name, with metadata and configuration
 * ahead of the rest. The blocking listing does the work, and the coroutine runs it through
 * BlockingIO.
 */
#include "Library/storage/OOMReportManager.h"

#include "Library/core/BlockingIO.h"
#include "Library/storage/ReportArchive.h"

#include <algorithm>

namespace kelvra {
namespace {

OOMReportFile::Kind kindOf(const QString& name)
{
    if (name == ReportArchive::metadataFileName) {
        return OOMReportFile::Kind::metadata;
    }
    if (name == ReportArchive::configFileName) {
        return OOMReportFile::Kind::configuration;
    }
    if (name == ReportArchive::memoryStatusFileName) {
        return OOMReportFile::Kind::memoryStatus;
    }
    return OOMReportFile::Kind::other;
}

} // namespace

OOMReportManager::OOMReportManager(const QString& root, QObject* parent)
    : ReportManager(ReportType::oom, root, parent)
{
}

// The file name serves as both id and display name. Sorting compares the enumerators, so their
// declaration order decides the list order, and moving one would reorder the files.
QList<OOMReportFile> OOMReportManager::listFiles(const EngineReport& report)
{
    QList<OOMReportFile> files;
    const QString folder = report.directory.toLocalFile();
    for (const QString& name : fileNames(report)) {
        files.append({ name, kindOf(name), name, QUrl::fromLocalFile(folder + QLatin1Char('/') + name) });
    }
    // fileNames is in name order already; the kinds go first, stable within a kind.
    std::stable_sort(files.begin(), files.end(), [](const OOMReportFile& a, const OOMReportFile& b) { return a.kind < b.kind; });
    return files;
}

// The report is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<QList<OOMReportFile>> OOMReportManager::files(EngineReport report)
{
    co_return co_await BlockingIO::run([report] { return listFiles(report); });
}

} // namespace kelvra
