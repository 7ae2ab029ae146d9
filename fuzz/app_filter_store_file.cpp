// The per-application filter file: any bytes read as a policy or are refused with the
// filter's error; a valid policy is written back as bytes that read as the same policy; it
// goes into a configuration the engine accepts, whose filter section names the snapshot it
// was made for.

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterPolicy.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/core/CanonicalJson.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoutingFixtures.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

const nlohmann::json& baseConfiguration()
{
    static const nlohmann::json base = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(
        QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@de1.example.net:8443?security=reality&sni=www.example.com&pbk=KEY")));
    return base;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file = fuzz::bytes(data, size).toByteArray();
    KelvraAppFilterPolicy policy;
    try {
        policy = KelvraAppFilterPolicy::decode(file);
        policy.validate();
    } catch (const KelvraAppFilterError&) {
        return 0;
    }
    const QByteArray written = policy.encode();
    KELVRA_FUZZ_REQUIRE(KelvraAppFilterPolicy::decode(written) == policy,
        QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(file), fuzz::shown(written)));

    // Every program is taken to exist where the rule says, as on a machine that has them all.
    const KelvraAppFilterSnapshot snapshot
        = KelvraAppFilterSnapshot::make(policy, [](const QString& path) { return std::optional(QStringList { path }); });
    const QString digest = KelvraAppFilterSnapshot::sha256(snapshot.canonicalJSON());
    const bool fullVPN = size % 2 == 0;
    const nlohmann::json configuration = KelvraAppFilterConfig::apply(baseConfiguration(), policy, digest, fullVPN);
    const QString context = QStringLiteral("policy file: %1").arg(fuzz::shown(file));
    fuzz::requireEngineAccepts(configuration, context);
    const auto section = KelvraAppFilterConfig::section(CanonicalJson::writeText(configuration));
    KELVRA_FUZZ_REQUIRE(section && section->snapshotSHA256 == digest && section->marker == KelvraAppFilterConfig::markerBase(digest)
            && !section->failSafe && section->generalRoutingIsFullVPN == fullVPN,
        context);
    return 0;
}
