// kelvra's entry. Started as the profile-probe child it runs the child, which is all this
// executable holds besides Qt Core: a latency pass starts one child after another, and each
// must not wait for the window program's libraries. Any other command line is the
// application, which lives in the program module (KelvraProgramModule) loaded here first.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraProgramModule.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace kelvra;
    // The profile-probe child runs none of the application: no Qt application, no window.
    if (KelvraEncryptedProfileProbe::isProbeChildInvocation(argc, argv)) {
        KelvraEncryptedProfileProbe::runChild();
    }
    KelvraProgramModule::Main program = nullptr;
    try {
        program = KelvraProgramModule::load();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kelvra cannot load its program: %s\n", error.what());
        return 1;
    }
    return program(argc, argv);
}
