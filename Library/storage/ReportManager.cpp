/*
 * Turns report folders on disk into a sorted list in memory, and marks or deletes those folders.
 * The public coroutines copy what they need, run the file work on BlockingIO and come back to
 * update the list; both deletes end in a reload. Every path made from a report id goes through
 * reportFolder, whether for scanning, deleting or marking. A generation counter drops the results
 * of overtaken reloads, and setReports signals only a list that differs.
 */
#include "Library/storage/ReportManager.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/Error.h"
#include "Library/core/RegularFiles.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/ReportArchive.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kReportManagerLog("ReportManager");

// Metadata is a few lines; anything larger is not ours.
constexpr qint64 kMetadataLimit = 64 * 1024;

// Every failure gives empty bytes, which parse to an empty JSON object, so a report with missing
// or broken metadata is still listed with fallback values.
QByteArray readSmallFile(const QString& folder, const QString& name)
{
    const int fd = RegularFiles::openForReading(folder, name);
    if (fd < 0) {
        return {};
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once open has succeeded; after a failed
    // open it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // A file over the limit is dropped whole, since JSON cut short would not parse: 65536 bytes
    // are read, 65537 give nothing.
    return file.size() > kMetadataLimit ? QByteArray() : file.read(kMetadataLimit);
}

QDateTime metadataDate(const QJsonObject& metadata)
{
    // "date" is ISO 8601; the crash handlers, which cannot format dates, write "time" as
    // seconds since 1970.
    QDateTime date = QDateTime::fromString(metadata.value(QLatin1String("date")).toString(), Qt::ISODateWithMs);
    if (!date.isValid()) {
        bool ok = false;
        // The seconds are expected as a JSON text: "86400" gives 1970-01-02 00:00 UTC, while a
        // bare number becomes an empty string and fails to convert.
        const qint64 seconds = metadata.value(QLatin1String("time")).toString().toLongLong(&ok);
        if (ok && seconds > 0) {
            date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        }
    }
    return date;
}

EngineReport readReport(ReportType type, const QString& folder, const QString& id, const struct stat& info)
{
    EngineReport report;
    report.type = type;
    report.id = id;
    report.directory = QUrl::fromLocalFile(folder);
    const QJsonObject metadata = QJsonDocument::fromJson(readSmallFile(folder, ReportArchive::metadataFileName)).object();
    report.date = metadataDate(metadata);
    // Without a usable date in the metadata, the folder's own modification time stands in, so the
    // sort in scan has a date to work with.
    if (!report.date.isValid()) {
        report.date = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
    }
    const QString origin = metadata.value(QLatin1String("origin")).toString();
    if (!origin.isEmpty()) {
        report.origin = origin;
    }
    struct stat marker {};
    // Only the marker's presence counts; its content is never read.
    report.isRead = ::lstat(QFile::encodeName(folder + QLatin1Char('/') + ReportArchive::readMarkerFileName).constData(), &marker) == 0;
    return report;
}

// The folder of `id` when it is a real folder of a report, else empty; `info` gets its status.
QString reportFolder(const QString& directory, const QString& id, struct stat* info = nullptr)
{
    // The check for a leading dot is needed besides isSafeReportID, which accepts a name such as
    // ".abc"; a report still being written has such a hidden name.
    if (!ReportArchive::isSafeReportID(id) || id.startsWith(QLatin1Char('.'))) {
        return {};
    }
    const QString folder = directory + QLatin1Char('/') + id;
    struct stat status {};
    // lstat looks at the entry itself, so a link to a folder is not S_ISDIR and is refused.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    if (info) {
        *info = status;
    }
    return folder;
}

void removeReportFolder(const QString& directory, const QString& id)
{
    // A folder that is already gone gives an empty path and is passed over without a warning, so
    // removing the same id twice does no harm.
    const QString folder = reportFolder(directory, id);
    // removeRecursively removes links inside, never what they point to.
    if (!folder.isEmpty() && !QDir(folder).removeRecursively()) {
        kReportManagerLog.warning(QStringLiteral("cannot remove the report %1").arg(folder));
    }
}

void writeReadMarker(const QString& directory, const QString& id)
{
    const QString folder = reportFolder(directory, id);
    if (folder.isEmpty()) {
        return;
    }
    // Never through a link planted under the marker's name: no O_TRUNC, no following.
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + ReportArchive::readMarkerFileName).constData(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        kReportManagerLog.warning(QStringLiteral("cannot mark the report %1 read").arg(folder));
        return;
    }
    ::close(fd);
}

} // namespace

ReportManager::ReportManager(ReportType type, const QString& root, QObject* parent)
    : QObject(parent), m_type(type), m_directory(ReportArchive::reportDirectory(type, root))
{
}

int ReportManager::unreadCount() const
{
    return int(std::count_if(m_reports.begin(), m_reports.end(), [](const EngineReport& report) { return !report.isRead; }));
}

QList<EngineReport> ReportManager::scan(ReportType type, const QString& directory)
{
    QList<EngineReport> reports;
    DIR* stream = ::opendir(QFile::encodeName(directory).constData());
    // A directory that cannot be opened, for instance because it does not exist yet, counts as
    // having no reports.
    if (!stream) {
        return reports;
    }
    while (const dirent* item = ::readdir(stream)) {
        const QString id = QFile::decodeName(item->d_name);
        struct stat info {};
        const QString folder = reportFolder(directory, id, &info);
        if (!folder.isEmpty()) {
            reports.append(readReport(type, folder, id, info));
        }
    }
    ::closedir(stream);
    // readdir gives no fixed order. Equal dates are settled by id, "b2" before "a1", so unchanged
    // folders give the same order each time and setReports can see that nothing changed.
    std::sort(reports.begin(), reports.end(), [](const EngineReport& a, const EngineReport& b) {
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
    return reports;
}

QStringList ReportManager::fileNames(const EngineReport& report)
{
    QStringList names;
    try {
        for (const RegularFiles::Entry& entry : RegularFiles::list(report.directory.toLocalFile())) {
            // A slash in the relative path means the file lies in a subfolder. The order is the
            // one RegularFiles::list gives; nothing is sorted here.
            if (!entry.relativePath.contains(QLatin1Char('/')) && entry.relativePath != ReportArchive::readMarkerFileName) {
                names.append(entry.relativePath);
            }
        }
    } catch (const std::exception& error) {
        kReportManagerLog.warning(QStringLiteral("cannot list the report: %1").arg(describeError(error)));
    }
    return names;
}

QCoro::Task<void> ReportManager::reload()
{
    QPointer<ReportManager> self(this);
    // Each reload takes a new number before it waits. If a second one starts meanwhile, the
    // counter goes from 1 to 2 and the first finds 1 != 2 and discards its older scan.
    const quint64 generation = ++m_generation;
    // The type and directory are copied into the lambda, so the worker does not touch the manager,
    // which may be destroyed during the scan.
    QList<EngineReport> reports = co_await BlockingIO::run([type = m_type, directory = m_directory] { return scan(type, directory); });
    // `self` has to be tested first, because reading m_generation goes through it.
    if (!self || generation != self->m_generation) {
        co_return;
    }
    for (EngineReport& report : reports) {
        report.isRead = report.isRead || self->m_markedRead.contains(report.id);
    }
    self->setReports(std::move(reports));
}

QCoro::Task<void> ReportManager::deleteAll()
{
    QPointer<ReportManager> self(this);
    // The ids are collected before the first suspension, as m_reports belongs to the main thread
    // and must not be read by the worker.
    QStringList ids;
    for (const EngineReport& report : std::as_const(m_reports)) {
        ids.append(report.id);
    }
    co_await BlockingIO::run([type = m_type, directory = m_directory, ids] {
        // What is on disk, not only what was listed: a report written since goes too.
        QStringList all = ids;
        // Ids found both in the list and on disk appear twice in `all`; the second removal finds
        // no folder and does nothing.
        for (const EngineReport& report : scan(type, directory)) {
            all.append(report.id);
        }
        for (const QString& id : std::as_const(all)) {
            removeReportFolder(directory, id);
        }
    });
    if (self) {
        co_await self->reload();
    }
}

// The report is taken by value so that the coroutine owns its copy; a reference could dangle once
// the caller moves on.
QCoro::Task<void> ReportManager::deleteReport(EngineReport report)
{
    QPointer<ReportManager> self(this);
    co_await BlockingIO::run([directory = m_directory, id = report.id] { removeReportFolder(directory, id); });
    if (self) {
        co_await self->reload();
    }
}

void ReportManager::markRead(const EngineReport& report)
{
    // Recorded before the write starts, so a reload that scans the disk before the marker exists
    // still shows the report as read.
    m_markedRead.insert(report.id);
    auto found = std::find_if(m_reports.begin(), m_reports.end(), [&](const EngineReport& item) { return item.id == report.id; });
    if (found != m_reports.end() && !found->isRead) {
        found->isRead = true;
        Q_EMIT reportsChanged();
    }
    // The lambda captures nothing because its closure object dies at the end of this statement,
    // while the coroutine may still be waiting; parameters are copied into the coroutine's frame.
    // The task starts at once and runs on although the returned Task is dropped.
    [](QString directory, QString id) -> QCoro::Task<void> {
        co_await BlockingIO::run([directory, id] { writeReadMarker(directory, id); });
    }(m_directory, report.id);
}

void ReportManager::setReports(QList<EngineReport> reports)
{
    if (reports == m_reports) {
        return;
    }
    m_reports = std::move(reports);
    Q_EMIT reportsChanged();
}

} // namespace kelvra
