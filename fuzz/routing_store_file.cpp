// The routing policy file: any bytes read as a policy or as none; a policy read is written
// back as bytes that read as the same policy; and a policy that applies (its recorded rule
// sets swapped for intact ones, since the file names paths) gives a configuration the
// engine accepts.

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoutingFixtures.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView file = fuzz::bytes(data, size);
    const std::optional<KelvraRoutingPolicy> policy = KelvraRoutingPolicy::decode(file);
    if (!policy) {
        return 0;
    }
    const QByteArray written = policy->encode();
    KELVRA_FUZZ_REQUIRE(KelvraRoutingPolicy::decode(written) == policy,
        QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(file.toByteArray()), fuzz::shown(written)));

    KelvraRoutingPolicy applied = *policy;
    applied.china = fuzz::recordedRuleSets(KelvraDirectCountry::cn);
    applied.countryRules = QMap<QString, KelvraChinaRuleSets> {
        { QStringLiteral("ru"), fuzz::recordedRuleSets(KelvraDirectCountry::ru) },
        { QStringLiteral("ir"), fuzz::recordedRuleSets(KelvraDirectCountry::ir) },
    };
    nlohmann::json routed;
    try {
        routed = applied.apply(fuzz::baseConfiguration(), fuzz::routingHosts());
    } catch (const KelvraRoutingError&) {
        return 0;
    }
    fuzz::requireEngineAccepts(routed, QStringLiteral("policy file: %1").arg(fuzz::shown(file.toByteArray())));
    return 0;
}
