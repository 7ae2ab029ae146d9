/*
 * Compares the folder of the running program with the one configured in KELVRA_INSTALL_DIR, both
 * with symbolic links resolved where possible.
 */
#include "Library/core/InstallLocation.h"

#include <QDir>
#include <QFileInfo>

namespace kelvra::InstallLocation {

namespace {

QString canonicalOrClean(const QString& path)
{
    // Empty when the path does not exist; the cleaned path then still counts as a configured
    // folder.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

QString requiredDirectory()
{
    const QString configured = qEnvironmentVariable("KELVRA_INSTALL_DIR").trimmed();
    return configured.isEmpty() ? QString() : canonicalOrClean(configured);
}

QString programDirectory()
{
    // /proc/self/exe names the running image even without a QCoreApplication.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(program).absolutePath();
}

bool isOutsideRequiredDirectory()
{
    const QString required = requiredDirectory();
    // An exact match: with /opt/app required, a program in /opt/app/bin is outside.
    return !required.isEmpty() && programDirectory() != required;
}

} // namespace kelvra::InstallLocation
