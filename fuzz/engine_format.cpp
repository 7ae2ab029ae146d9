// The engine's formatter: any text is formatted or refused as not JSON; formatting the
// result again changes nothing, and a configuration the engine accepts is still accepted
// once formatted.

#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuFormatConfig.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString configuration = fuzz::text(data, size);
    QString formatted;
    try {
        formatted = ZovavuFormatConfig(configuration);
    } catch (const ZovavuError& error) {
        KELVRA_FUZZ_REQUIRE(error.code() == ZovavuError::invalidJSON, fuzz::shown(configuration));
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(ZovavuFormatConfig(formatted) == formatted,
        QStringLiteral("input %1\nformatted %2").arg(fuzz::shown(configuration), fuzz::shown(formatted)));
    if (!ZovavuCheckConfig(configuration)) {
        const auto error = ZovavuCheckConfig(formatted);
        KELVRA_FUZZ_REQUIRE(!error, QStringLiteral("input %1\nformatted %2\nengine: %3")
                                        .arg(fuzz::shown(configuration), fuzz::shown(formatted), error->description()));
    }
    return 0;
}
