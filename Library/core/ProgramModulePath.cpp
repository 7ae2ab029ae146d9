/*
 * Builds the two possible paths of a module file from the folder of the running executable,
 * without checking that either exists.
 */
#include "Library/core/ProgramModulePath.h"

#include <QFile>
#include <QFileInfo>

namespace kelvra::ProgramModulePath {

QStringList candidates(const QString& fileName)
{
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return { programFolder + QLatin1Char('/') + fileName,
        QFileInfo(programFolder + QStringLiteral("/" KELVRA_INSTALLED_MODULE_DIR "/") + fileName).absoluteFilePath() };
}

} // namespace kelvra::ProgramModulePath
