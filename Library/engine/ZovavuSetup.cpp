#include "Library/engine/ZovavuSetup.h"

#include "Library/core/FilePath.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <sys/stat.h>

namespace kelvra {
namespace {

// Set up on the main thread, read by checks on worker threads.
struct SetupState {
    std::mutex mutex;
    ZovavuSetupOptions options;
};
SetupState& setupState()
{
    static SetupState instance;
    return instance;
}

QString absolute(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Returns the reason when the directory cannot be had.
std::optional<QString> prepareDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir()) {
            return QStringLiteral("it exists and is not a directory");
        }
        return std::nullopt;
    }
    if (!FilePath::createPrivatePath(path)) {
        return QStringLiteral("it cannot be created");
    }
    return std::nullopt;
}

} // namespace

std::optional<ZovavuError> ZovavuSetup(const ZovavuSetupOptions& options)
{
    if (options.basePath.isEmpty()) {
        return ZovavuError(ZovavuError::setupFailed, QStringLiteral("The engine's base path is empty."));
    }
    ZovavuSetupOptions resolved = options;
    resolved.basePath = absolute(options.basePath);
    resolved.workingPath = absolute(options.workingPath);
    resolved.tempPath = absolute(options.tempPath);
    resolved.reportPath = absolute(options.reportPath);

    const std::pair<const char*, QString> directories[] = {
        { "base", resolved.basePath },
        { "working", resolved.workingPath },
        { "temporary", resolved.tempPath },
        { "report", resolved.reportPath },
    };
    for (const auto& [role, path] : directories) {
        if (path.isEmpty()) {
            continue;
        }
        if (auto reason = prepareDirectory(path)) {
            return ZovavuError(ZovavuError::setupFailed,
                QStringLiteral("Cannot use %1 as the engine's %2 directory: %3.").arg(path, QLatin1String(role), *reason));
        }
    }

    const std::lock_guard lock(setupState().mutex);
    setupState().options = resolved;
    return std::nullopt;
}

ZovavuSetupOptions ZovavuCurrentSetup()
{
    const std::lock_guard lock(setupState().mutex);
    return setupState().options;
}

} // namespace kelvra
