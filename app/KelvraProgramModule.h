#pragma once
// The window program (kelvra-program.so): everything of kelvra but the profile-probe child.
// kelvra's executable holds only the child, which must start as fast as a bare Qt Core
// program, and loads the module for every other command line before anything else runs.

#include <QString>

namespace kelvra::KelvraProgramModule {

inline const QString fileName = QStringLiteral("kelvra-program.so");
inline constexpr char mainSymbol[] = "kelvraProgramMain";

// The program: the whole application, from its Qt application object to the end of its
// event loop; returns the process's exit status.
using Main = int (*)(int argc, char** argv);

// Loads the module (ProgramModule::load) with its own symbols made global, so a module it
// loads in turn (the camera scanner) binds to its one copy of what they share. Its calls into
// its libraries bind at their first use, not all at the start (its link found every one).
// Throws std::runtime_error naming every place tried.
Main load();

} // namespace kelvra::KelvraProgramModule
