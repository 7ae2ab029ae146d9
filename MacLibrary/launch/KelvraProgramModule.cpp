/*
 * Resolves the program module's two entry symbols and returns them as typed function pointers.
 */
#include "MacLibrary/launch/KelvraProgramModule.h"

#include "Library/core/ProgramModule.h"

namespace kelvra {

KelvraProgramModule KelvraProgramModule::load()
{
    const std::vector<QFunctionPointer> entries
        = ProgramModule::load(fileName, { startSymbol, runProbeChildSymbol }, QLibrary::ExportExternalSymbolsHint);
    // The indexes follow the order of the symbol list above.
    return { reinterpret_cast<Start>(entries[0]), reinterpret_cast<RunProbeChild>(entries[1]) };
}

} // namespace kelvra
