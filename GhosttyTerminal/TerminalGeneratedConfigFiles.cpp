/*
 * Writes each configuration text to a uniquely named file in the runtime directory and deletes
 * such files, one by path or all that match the name pattern. The cleanup cannot tell a file in
 * use from a leftover, so it has to run before this process writes its first one.
 */
#include "GhosttyTerminal/TerminalGeneratedConfigFiles.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace kelvra {

namespace {

// Shared by write and removeLeftovers; the cleanup finds only names that start with it.
const QString generatedConfigPrefix = QStringLiteral("ghostty-config-");

} // namespace

QString TerminalGeneratedConfigFiles::write(const QString& text)
{
    const QString name
        = generatedConfigPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".conf");
    const QString path = FilePath::runtimeDirectory() + QLatin1Char('/') + name;
    AtomicFile::write(path, text.toUtf8());
    return path;
}

void TerminalGeneratedConfigFiles::remove(const std::optional<QString>& path)
{
    // A file that is already gone is no error: the result of the removal is ignored.
    if (path) {
        QFile::remove(*path);
    }
}

void TerminalGeneratedConfigFiles::removeLeftovers()
{
    try {
        QDir directory(FilePath::runtimeDirectory());
        const QStringList leftovers
            = directory.entryList({ generatedConfigPrefix + QStringLiteral("*.conf") }, QDir::Files | QDir::Hidden);
        for (const QString& name : leftovers) {
            directory.remove(name);
        }
    } catch (const Error& error) {
        // A failed cleanup is only logged, so the caller carries on.
        static const SystemLog log("GhosttyTerminal");
        log.warning(QStringLiteral("cannot clean the runtime directory: ") + error.description());
    }
}

} // namespace kelvra
