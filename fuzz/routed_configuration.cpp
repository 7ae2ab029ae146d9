// A link turned into the routed configuration: the base configuration of an accepted link,
// rewritten for a routing policy (every mode, every direct country, custom rules that
// passed validation), must be a configuration the engine accepts, and rewriting the result
// again must change nothing.
//
// Input: the link, a line feed, then the policy's choices and rules (FuzzedDataProvider).

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoutingFixtures.h"

#include <QUuid>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

// The values must not be empty: with a size of 0 the upper bound wraps round to the largest
// size_t. Once the input has run out, the range gives its minimum, so the first value is picked.
template <typename Array>
auto pick(FuzzedDataProvider& input, const Array& values)
{
    return values[input.ConsumeIntegralInRange<size_t>(0, values.size() - 1)];
}

KelvraRoutingPolicy policyFrom(FuzzedDataProvider& input)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = pick(input, allRoutingModes);
    if (input.ConsumeBool()) {
        policy.directCountry = pick(input, allDirectCountries);
    }
    // The rule sets go in for each direct country, not just the one picked above, so the choice
    // never lacks its recorded sets. China has a field of its own; the others share a map keyed by
    // raw value.
    for (const KelvraDirectCountry country : allDirectCountries) {
        if (country == KelvraDirectCountry::cn) {
            policy.china = fuzz::recordedRuleSets(country);
        } else {
            // The map is optional and has to exist before the insert below goes through it.
            if (!policy.countryRules) {
                policy.countryRules.emplace();
            }
            policy.countryRules->insert(rawValue(country), fuzz::recordedRuleSets(country));
        }
    }
    const int rules = input.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < rules; ++i) {
        const auto kind = pick(input, allRoutingRuleKinds);
        const auto action = pick(input, allRoutingActions);
        const QString value = QString::fromStdString(input.ConsumeRandomLengthString(80));
        // A rule that validation refuses is dropped and the loop goes on, so the policy ends with
        // 0 to 12 rules, each validated. That is why a routing error from apply counts as a
        // failure later.
        try {
            policy.rules.append(KelvraRoutingRule::validated(kind, value, action));
        } catch (const KelvraRoutingError&) {
        }
    }
    return policy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView whole = fuzz::bytes(data, size);
    const qsizetype lineEnd = whole.indexOf('\n');
    const QString link = QString::fromUtf8(lineEnd < 0 ? whole : whole.first(lineEnd)).trimmed();
    // With 10 bytes and the line feed at index 4, the link is bytes 0 to 3, rest is 5 and the
    // provider starts at index 5. Without a line feed rest is 0, so the choices fall to their
    // minimums: the first mode and no custom rules.
    const size_t rest = lineEnd < 0 ? 0 : size - size_t(lineEnd) - 1;
    FuzzedDataProvider input(data + (size - rest), rest);
    const KelvraRoutingPolicy policy = policyFrom(input);
    const KelvraRoutingHosts hosts = input.ConsumeBool() ? fuzz::routingHosts() : KelvraRoutingHosts();
    nlohmann::json base;
    try {
        base = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(link));
    } catch (const KelvraVlessParseException&) {
        return 0;
    }
    const QString context = QStringLiteral("link: %1\npolicy: %2").arg(fuzz::shown(link), fuzz::shown(policy.encode()));
    nlohmann::json routed;
    try {
        routed = policy.apply(base, hosts);
    } catch (const KelvraRoutingError& error) {
        fuzz::fail("a policy of validated rules and intact rule sets applies", context + QStringLiteral("\n") + error.description());
    }
    fuzz::requireEngineAccepts(routed, context);
    // This second apply stands outside the try, so an error thrown here also ends the run.
    KELVRA_FUZZ_REQUIRE(policy.apply(routed, hosts) == routed, context);
    return 0;
}
