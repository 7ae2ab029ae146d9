#pragma once
// The program's loadable modules (the program behind the probe child, the camera scanner):
// where they lie — beside the running executable in the build tree, in <libdir>/kelvra when
// installed — and loading one. Usable before any Qt application object exists.

#include <QLibrary>
#include <QStringList>

#include <vector>

namespace kelvra::ProgramModule {

// The places to look for the module file `fileName`, in order.
QStringList candidates(const QString& fileName);

// Loads the first of the candidates that holds every one of `symbols` and returns their
// addresses in that order. The module is kept for the process's life. With
// QLibrary::ResolveAllSymbolsHint every symbol it needs is bound at loading, so a missing one
// is a clear failure here and never a crash later; without it they bind at their first use
// (for a module whose link already found every one). Throws std::runtime_error naming every
// place tried and why it failed.
std::vector<QFunctionPointer> load(const QString& fileName, const std::vector<const char*>& symbols, QLibrary::LoadHints hints = {});

// Lets go of the pages of the loaded module `fileName` that hold its code and constants (never
// its data): they stay in the file cache and come back at their next use. Loading and
// starting the program touch most of a large module once, and the kernel maps the pages
// around each one touched; afterwards only what runs again comes back. Nothing when the
// module is not loaded.
void releaseCodePages(const QString& fileName);

} // namespace kelvra::ProgramModule
