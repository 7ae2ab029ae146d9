#include "Library/core/ProgramModule.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvra::ProgramModule {

QStringList candidates(const QString& fileName)
{
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return { programFolder + QLatin1Char('/') + fileName,
        QFileInfo(programFolder + QStringLiteral("/" KELVRA_INSTALLED_MODULE_DIR "/") + fileName).absoluteFilePath() };
}

std::vector<QFunctionPointer> load(const QString& fileName, const std::vector<const char*>& symbols, QLibrary::LoadHints hints)
{
    const QStringList places = candidates(fileName);
    QStringList failures;
    for (const QString& path : places) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto library = std::make_unique<QLibrary>(path);
        library->setLoadHints(hints | QLibrary::ResolveAllSymbolsHint);
        std::vector<QFunctionPointer> resolved;
        for (const char* symbol : symbols) {
            resolved.push_back(library->resolve(symbol));
        }
        if (std::all_of(resolved.begin(), resolved.end(), [](QFunctionPointer address) { return address != nullptr; })) {
            library.release();
            return resolved;
        }
        failures.append(library->errorString());
    }
    if (failures.isEmpty()) {
        failures.append(fileName + QStringLiteral(" not found in ") + places.join(QStringLiteral(", ")));
    }
    throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

} // namespace kelvra::ProgramModule
