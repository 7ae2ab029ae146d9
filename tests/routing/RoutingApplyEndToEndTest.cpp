// Apply against the real kelvra-system, connected with the engine profile the region
// manager prepared for a region of the fixture service: the files on disk and the host
// afterwards.

#include "tests/routing/RoutingHostTestSupport.h"
#include "tests/routing/RoutingScreenTestSupport.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

class RoutingApplyEndToEnd : public RoutingHostTest {};

// Matches only a rule whose domain_suffix is an array holding exactly this one suffix:
// ["direct.example"] counts, while ["direct.example", "other.example"] or a plain string does not.
// A rule lacking either field falls back to an empty value and fails the comparison.
bool routesDirect(const nlohmann::json& configuration, const std::string& suffix)
{
    // A profile without /route/rules yields an empty array, so the answer is false rather than an
    // exception.
    const nlohmann::json rules = configuration.value("/route/rules"_json_pointer, nlohmann::json::array());
    return std::any_of(rules.begin(), rules.end(), [&suffix](const nlohmann::json& rule) {
        return rule.value("domain_suffix", nlohmann::json::array()) == nlohmann::json::array({ suffix })
            && rule.value("outbound", std::string()) == "direct";
    });
}

} // namespace

TEST_F(RoutingApplyEndToEnd, ADirectRuleRewritesTheEngineProfileAndTheHostRunsItAgain)
{
    RoutingScreenFixture fixture;
    ASSERT_NO_FATAL_FAILURE(prepareOneRegion(fixture));
    // Baseline for the same check after Apply: had the prepared profile already held the rule,
    // finding it later would prove nothing.
    ASSERT_FALSE(routesDirect(engineProfileOnDisk(), "direct.example"));

    ExtensionEnvironments environments;
    ExtensionTunnelControl door(environments);
    ASSERT_NO_FATAL_FAILURE(connectTunnel(door));
    // Kept from before Apply, because the date read afterwards must be strictly later to show that
    // a new connection was made.
    const QDateTime firstConnected = door.connectedDate().value_or(QDateTime());

    KelvraAppFilterView& view = fixture.open(&door);
    press(view, kCustom);
    addRule(view, KelvraRoutingRule::Kind::domainSuffix, QStringLiteral("direct.example"), KelvraRoutingAction::direct);
    ASSERT_EQ(fixture.model().applyPath(), KelvraAppFilterViewModel::ApplyPath::restart);

    press(view, kApply);
    // The wait covers a real host going through a restart, hence the long limit.
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().saving(); }, 30s));
    EXPECT_FALSE(shown(view, kError)) << shownText(view, kError).toStdString();
    EXPECT_EQ(fixture.backCount, 1);

    EXPECT_TRUE(routesDirect(engineProfileOnDisk(), "direct.example"));
    // Decoded from the file itself, so the checks cover what was written and not just the store's
    // memory.
    const std::optional<KelvraRoutingPolicy> stored = KelvraRoutingPolicy::decode(readFile(sharedFile(KelvraRoutingStore::fileName)));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->mode, KelvraRoutingMode::customRules);
    EXPECT_EQ(stored->rules, fixture.model().draft().rules);
    // Saving gives the policy a revision of its own, so the draft is compared by rules and not as
    // a whole. The store and the prepared profile must both carry the saved revision.
    EXPECT_NE(stored->revision, fixture.model().draft().revision);
    EXPECT_EQ(stored->revision, fixture.routing().policy().revision);
    const std::optional<KelvraPreparedProfile> prepared = KelvraTunnelStateStore::shared().prepared();
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->routingRevision, stored->revision);

    EXPECT_EQ(door.status(), TunnelStatus::connected);
    ASSERT_TRUE(door.connectedDate().has_value());
    EXPECT_GT(*door.connectedDate(), firstConnected);
    const std::optional<KelvraAppliedTunnel> applied = KelvraTunnelStateStore::shared().applied();
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->state, QStringLiteral("coreReady"));
}
