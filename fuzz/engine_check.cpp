// The engine's check of a configuration text (a profile may come from anywhere): any text
// gets a verdict, never a crash, and the verdict does not change when asked twice.

#include "Library/engine/ZovavuCheckConfig.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString configuration = fuzz::text(data, size);
    const auto first = ZovavuCheckConfig(configuration);
    const auto second = ZovavuCheckConfig(configuration);
    KELVRA_FUZZ_REQUIRE(first.has_value() == second.has_value()
            && (!first || (first->code() == second->code() && first->description() == second->description())),
        fuzz::shown(configuration));
    return 0;
}
