/*
 * Records the engine's set-up in one mutex-guarded state that any thread can read as a copy.
 * Set-up first makes the paths absolute, then works through the directories in order and stores
 * the options only after every one has passed. The first directory that fails ends the call with
 * an error, so a base directory created just before may already exist on disk.
 */
#include "Library/engine/ZovavuSetup.h"

#include "Library/core/FilePath.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <tuple>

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
    // An empty path must stay empty, because it would otherwise resolve to the current directory
    // and be checked instead of skipped. With /srv as current directory, "data/../run" becomes
    // "/srv/run".
    return path.isEmpty() ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

enum class Missing { create, leave };

// Returns the reason when the directory cannot be had.
std::optional<QString> prepareDirectory(const QString& path, Missing missing)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir()) {
            return QStringLiteral("it exists and is not a directory");
        }
        return std::nullopt;
    }
    if (missing == Missing::create && !FilePath::createPrivatePath(path)) {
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

    const std::tuple<const char*, QString, Missing> directories[] = {
        { "base", resolved.basePath, Missing::create },
        { "working", resolved.workingPath, Missing::leave },
        { "temporary", resolved.tempPath, Missing::leave },
        { "report", resolved.reportPath, Missing::leave },
    };
    for (const auto& [role, path, missing] : directories) {
        // Only the three optional paths can be empty here, since an empty base path was refused
        // above.
        if (path.isEmpty()) {
            continue;
        }
        if (auto reason = prepareDirectory(path, missing)) {
            return ZovavuError(ZovavuError::setupFailed,
                QStringLiteral("Cannot use %1 as the engine's %2 directory: %3.").arg(path, QLatin1String(role), *reason));
        }
    }

    // The lock is taken after the disk work, so readers never wait for it.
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
