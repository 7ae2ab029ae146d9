/*
 * Builds a report in a hidden staging folder beside its final place, then renames it to a free
 * name; both lie in one directory, so the report appears in a single step. A failure while filling
 * or renaming deletes the staging folder and passes the error on. The staging name ends in the
 * writer's process id, which lets a later cleanup tell leftovers from folders still being filled.
 */
#include "Library/storage/ReportWriter.h"

#include "Library/core/FilePath.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::ReportWriter {
namespace {

QByteArray jsonText(const QString& text)
{
    // A one-element array gives the escaped string; the brackets are dropped.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    // For a"b the array is ["a\"b"], 8 bytes long; the middle 6 are kept.
    return array.mid(1, array.size() - 2);
}

// Tests each character alone, so one bad character costs one underscore. The result is cut to 64
// characters, and an empty source becomes "report".
QString safeSource(const QString& source)
{
    QString safe;
    for (const QChar c : source) {
        safe += ReportArchive::isSafeReportID(QString(c)) ? c : QLatin1Char('_');
    }
    return safe.isEmpty() ? QStringLiteral("report") : safe.left(64);
}

// A report holds the configuration with its credentials: the user's alone from the start.
void writeFile(const QString& path, const QByteArray& content)
{
    // O_EXCL makes a second file of the same name fail instead of overwriting the first, and mode
    // 0600 applies from creation, with no moment of wider access.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    QFile file;
    if (descriptor < 0) {
        throw ReportError::cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // On success the QFile owns the descriptor and closes it; on failure it must be closed by
    // hand.
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw ReportError::cannotWrite(path, file.errorString());
    }
    if (file.write(content) != content.size()) {
        throw ReportError::cannotWrite(path, file.errorString());
    }
}

const QLatin1String kStagingSuffix(".writing");

QString stagingName(const QString& base) { return QLatin1Char('.') + base + kStagingSuffix; }

// The process that writes a staging folder: the last number of "<source>-<seconds>-<pid>".
std::optional<pid_t> stagingWriter(const QString& name)
{
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(kStagingSuffix)) {
        return std::nullopt;
    }
    // ".app-1700000000-4242.writing" loses its dot and suffix, leaving "app-1700000000-4242"; the
    // part after the last hyphen gives 4242, so hyphens in the source do not matter.
    const QStringView base = QStringView(name).sliced(1, name.size() - 1 - kStagingSuffix.size());
    bool ok = false;
    const qint64 pid = base.sliced(base.lastIndexOf(QLatin1Char('-')) + 1).toLongLong(&ok);
    return ok && pid > 0 ? std::optional(pid_t(pid)) : std::nullopt;
}

// Signal 0 sends nothing and only tests for the process; an error other than ESRCH, such as EPERM,
// still counts as running. This process's own id counts as not running, so leftovers under a
// reused id can go.
bool isRunningOther(pid_t pid) { return pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH); }

} // namespace

// Call it before this process starts writing reports, since its own staging folders count as
// abandoned.
int removeAbandonedStaging(const QString& root)
{
    int removed = 0;
    for (const ReportType type : { ReportType::crash, ReportType::oom }) {
        const QDir directory(ReportArchive::reportDirectory(type, root));
        for (const QString& name : directory.entryList({ QStringLiteral(".*") + kStagingSuffix }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            const std::optional<pid_t> writer = stagingWriter(name);
            if (writer && !isRunningOther(*writer) && QDir(directory.filePath(name)).removeRecursively()) {
                ++removed;
            }
        }
    }
    return removed;
}

QByteArray metadataText(const QList<QPair<QString, QString>>& pairs)
{
    // Joined by hand because QJsonObject would sort the keys. The last pair gets no comma, and an
    // empty list still gives a valid empty object.
    QByteArray text = "{\n";
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        text += "  " + jsonText(pairs[i].first) + ": " + jsonText(pairs[i].second) + (i + 1 < pairs.size() ? ",\n" : "\n");
    }
    return text + "}\n";
}

QString write(ReportType type, const QString& root, const QString& source, const QDateTime& date,
              const QList<QPair<QString, QString>>& metadata, const QList<File>& files)
{
    const QString directory = ReportArchive::reportDirectory(type, root);
    FilePath::ensurePrivateDirectory(directory);
    const QString base = QStringLiteral("%1-%2-%3").arg(safeSource(source)).arg(date.toSecsSinceEpoch()).arg(QCoreApplication::applicationPid());
    const QString staging = directory + QLatin1Char('/') + stagingName(base);
    // A leftover with the same source, second and process id would make mkdir fail.
    QDir(staging).removeRecursively();
    if (::mkdir(QFile::encodeName(staging).constData(), S_IRWXU) != 0) {
        throw ReportError::cannotWrite(staging, QString::fromLocal8Bit(std::strerror(errno)));
    }
    try {
        QList<QPair<QString, QString>> pairs { { QStringLiteral("date"), date.toUTC().toString(Qt::ISODateWithMs) },
                                               { QStringLiteral("source"), source } };
        pairs += metadata;
        writeFile(staging + QLatin1Char('/') + ReportArchive::metadataFileName, metadataText(pairs));
        for (const File& file : files) {
            // A name must be one safe component and may not collide with the metadata file already
            // written.
            if (!ReportArchive::isSafeReportID(file.name) || file.name == ReportArchive::metadataFileName) {
                throw ReportError::invalidID(file.name);
            }
            writeFile(staging + QLatin1Char('/') + file.name, file.content);
        }
        // Tries base, then base-2 up to base-999. Only a taken name moves on to the next; a failed
        // rename throws at once.
        for (int attempt = 1; attempt < 1000; ++attempt) {
            const QString id = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
            // rename() would replace an empty folder of that name; a report is never replaced.
            if (QFileInfo::exists(directory + QLatin1Char('/') + id)) {
                continue;
            }
            if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(directory + QLatin1Char('/') + id).constData()) == 0) {
                return id;
            }
            throw ReportError::cannotWrite(directory + QLatin1Char('/') + id, QString::fromLocal8Bit(std::strerror(errno)));
        }
        throw ReportError::cannotWrite(directory + QLatin1Char('/') + base, QStringLiteral("every name is taken"));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
}

} // namespace kelvra::ReportWriter
