#pragma once
// The program module (kelvra-program.so): everything of the program but its launch, loaded
// once the main window is on screen (ProgramModule finds and loads it).

#include <QString>

namespace kelvra {

struct KelvraLaunch;

class KelvraProgramModule {
public:
    static inline const QString fileName = QStringLiteral("kelvra-program.so");
    static constexpr char startSymbol[] = "kelvraStartProgram";
    static constexpr char runProbeChildSymbol[] = "kelvraRunProbeChild";

    // Starts the program inside the launch's event loop.
    using Start = void (*)(KelvraLaunch& launch);
    // Runs the profile-probe child (no Qt application, no window) and ends the process.
    using RunProbeChild = void (*)();

    // Loads the module (ProgramModule::load) with its own symbols made global, so a module
    // it loads in turn (the camera scanner) binds to its one copy of what they share.
    // Throws std::runtime_error naming every place tried.
    static KelvraProgramModule load();

    Start start = nullptr;
    RunProbeChild runProbeChild = nullptr;
};

} // namespace kelvra
