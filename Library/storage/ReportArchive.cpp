#include "Library/storage/ReportArchive.h"

#include "Library/core/FilePath.h"
#include "Library/core/RegularFiles.h"
#include "Library/engine/ZovavuSetup.h"
#include "Library/engine/ZovavuZipArchive.h"
#include "Library/storage/ReportError.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace kelvra {
namespace {

constexpr int kMaximumIDLength = 128;

bool isIDCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
        || c == QLatin1Char('-');
}

// One lock per archive path: two exports of one report would otherwise race on the same
// archive name. The locks live as long as the process; there is one per report ever shared.
std::shared_ptr<QMutex> exportLock(const QString& archivePath)
{
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    const QMutexLocker locker(&guard);
    std::shared_ptr<QMutex>& lock = locks[archivePath];
    if (!lock) {
        lock = std::make_shared<QMutex>();
    }
    return lock;
}

QString freshStagingPath(const QString& exportDirectory, const QString& archiveName)
{
    return exportDirectory + QStringLiteral("/.") + archiveName
        + QStringLiteral(".staging-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

const QString ReportArchive::readMarkerFileName = QStringLiteral(".read");
const QString ReportArchive::configFileName = QStringLiteral("configuration.json");
const QString ReportArchive::metadataFileName = QStringLiteral("metadata.json");
const QString ReportArchive::engineLogFileName = QStringLiteral("engine.log");
const QString ReportArchive::nativeLogFileName = QStringLiteral("backtrace.txt");
const QString ReportArchive::memoryStatusFileName = QStringLiteral("memory.txt");
const QString ReportArchive::tvOSDeviceOrigin = QStringLiteral("tvOS");

QString ReportArchive::directoryName(ReportType type)
{
    return type == ReportType::crash ? QStringLiteral("crash_reports") : QStringLiteral("oom_reports");
}

QString ReportArchive::reportRoot()
{
    const QString configured = ZovavuCurrentSetup().reportPath;
    return configured.isEmpty() ? FilePath::sharedDirectory() + QStringLiteral("/reports") : configured;
}

QString ReportArchive::reportDirectory(ReportType type, const QString& root)
{
    return root + QLatin1Char('/') + directoryName(type);
}

bool ReportArchive::isSafeReportID(const QString& id)
{
    if (id.isEmpty() || id.size() > kMaximumIDLength || id == QLatin1String(".") || id == QLatin1String("..")) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), isIDCharacter);
}

QUrl ReportArchive::exportReportArchive(const QString& directoryName, const QString& archiveName, const QUrl& sourceDirectory,
                                        bool includeConfiguration)
{
    if (!isSafeReportID(archiveName)) {
        throw ReportError::invalidID(archiveName);
    }
    if (directoryName != ReportArchive::directoryName(ReportType::crash) && directoryName != ReportArchive::directoryName(ReportType::oom)) {
        throw ReportError::invalidID(directoryName);
    }
    const QString exportDirectory = FilePath::cacheDirectory() + QLatin1Char('/') + directoryName;
    FilePath::createPrivatePath(exportDirectory);
    const QString archivePath = exportDirectory + QLatin1Char('/') + archiveName + QStringLiteral(".zip");

    const std::shared_ptr<QMutex> lock = exportLock(archivePath);
    const QMutexLocker locker(lock.get());
    // Each export stages in a folder of its own: a folder a failed export left behind, or one
    // planted under the old fixed name, is never written into.
    const QString stagingPath = freshStagingPath(exportDirectory, archiveName);
    const QString source = sourceDirectory.toLocalFile();
    try {
        RegularFiles::copyTree(source, stagingPath, [includeConfiguration](const QString& relativePath) {
            if (relativePath == readMarkerFileName) {
                return false;
            }
            return includeConfiguration || relativePath != configFileName;
        });
    } catch (...) {
        QDir(stagingPath).removeRecursively();
        throw;
    }
    // The writer renames a complete archive over the old one, so an earlier archive stays
    // until the new one is whole.
    const std::optional<ZovavuError> error = ZovavuCreateZipArchive(stagingPath, archivePath);
    QDir(stagingPath).removeRecursively();
    if (error) {
        throw *error;
    }
    return QUrl::fromLocalFile(archivePath);
}

} // namespace kelvra
