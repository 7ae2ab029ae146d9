/*
 * Resolves the window program's entry point for main().
 */
#include "app/KelvraProgramModule.h"

#include "Library/core/ProgramModule.h"

namespace kelvra::KelvraProgramModule {

// The cast is unchecked: Main must match kelvraProgramMain's signature exactly.
Main load() { return reinterpret_cast<Main>(ProgramModule::load(fileName, { mainSymbol }, QLibrary::ExportExternalSymbolsHint).front()); }

} // namespace kelvra::KelvraProgramModule
