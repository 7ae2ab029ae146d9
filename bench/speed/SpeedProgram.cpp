// The speed benchmarks run on an X server of their own (Xvfb; the offscreen platform where
// none can be started), which the programs they start use too.

#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "tests/support/VirtualDisplay.h"

#include <memory>

namespace kelvra::bench {
namespace {

std::unique_ptr<test::VirtualDisplay>& display()
{
    static std::unique_ptr<test::VirtualDisplay> started;
    return started;
}

const int program = describeProgram(BenchProgram {
    .beforeApplication =
        [] {
            // Windows are measured where a desktop puts them: on an X server, with its round trips.
            if (test::VirtualDisplay::available()) {
                display() = std::make_unique<test::VirtualDisplay>();
            }
            if (display() && !display()->display().isEmpty()) {
                qputenv("DISPLAY", display()->display().toLocal8Bit());
                qputenv("QT_QPA_PLATFORM", "xcb");
            } else {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
        },
    // The screens measured here draw their backgrounds as the program has them drawn.
    .beforeRuns = [] { KelvraAppBackground::setMakesPicturesAside(true); },
    // Its windows went with the application, before the X server goes.
    .afterApplication = [] { display().reset(); },
});

} // namespace
} // namespace kelvra::bench
