// The per-application filter file: any bytes read as a policy or are refused with the
// filter's error; a valid policy is written back as bytes that read as the same policy; it
// goes into a configuration the engine accepts, whose filter section names the snapshot it
// was made for.

#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterPolicy.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/core/CanonicalJson.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoutingFixtures.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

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
    const nlohmann::json configuration = KelvraAppFilterConfig::apply(fuzz::baseConfiguration(), policy, digest, fullVPN);
    const QString context = QStringLiteral("policy file: %1").arg(fuzz::shown(file));
    fuzz::requireEngineAccepts(configuration, context);
    const auto section = KelvraAppFilterConfig::section(CanonicalJson::writeText(configuration));
    KELVRA_FUZZ_REQUIRE(section && section->snapshotSHA256 == digest && section->marker == KelvraAppFilterConfig::markerBase(digest)
            && !section->failSafe && section->generalRoutingIsFullVPN == fullVPN,
        context);
    return 0;
}
