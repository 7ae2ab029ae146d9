// A server's VLESS link, as the service API or a user hands it over: it is accepted or
// refused with the parser's own error, the quick check agrees with the parser, and every
// accepted link becomes a configuration the engine accepts.

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CanonicalJson.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoutingFixtures.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString link = fuzz::text(data, size);
    const bool connectable = isConnectableVlessUri(link);
    ParsedVlessUri parsed;
    try {
        parsed = KelvraVlessToRoziRudConverter::parse(link.trimmed());
    } catch (const KelvraVlessParseException&) {
        KELVRA_FUZZ_REQUIRE(!connectable, fuzz::shown(link));
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(connectable, fuzz::shown(link));
    KELVRA_FUZZ_REQUIRE(parsed.port >= 1 && parsed.port <= 65535, fuzz::shown(link));
    const nlohmann::json configuration = KelvraVlessToRoziRudConverter::configuration(parsed);
    fuzz::requireEngineAccepts(configuration, QStringLiteral("link: %1").arg(fuzz::shown(link)));
    KELVRA_FUZZ_REQUIRE(KelvraVlessToRoziRudConverter::configurationJSON(link) == CanonicalJson::writeText(configuration),
        fuzz::shown(link));
    return 0;
}
