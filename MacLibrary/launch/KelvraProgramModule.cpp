#include "MacLibrary/launch/KelvraProgramModule.h"

#include "Library/core/ProgramModulePath.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace kelvra {

KelvraProgramModule KelvraProgramModule::load()
{
    QStringList failures;
    for (const QString& path : ProgramModulePath::candidates(fileName)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto library = std::make_unique<QLibrary>(path);
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint);
        KelvraProgramModule module;
        module.start = reinterpret_cast<Start>(library->resolve(startSymbol));
        module.runProbeChild = reinterpret_cast<RunProbeChild>(library->resolve(runProbeChildSymbol));
        if (module.start && module.runProbeChild) {
            library.release();
            return module;
        }
        failures.append(library->errorString());
    }
    if (failures.isEmpty()) {
        failures.append(fileName + QStringLiteral(" not found in ") + ProgramModulePath::candidates(fileName).join(QStringLiteral(", ")));
    }
    throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

} // namespace kelvra
