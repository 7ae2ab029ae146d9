// "Save and apply now" against the real kelvra-system, connected with the engine profile the
// region manager prepared for a region of the fixture service: the engine profile on disk,
// what the host loads and what the status panel then says.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"
#include "tests/regions/RegionTestSupport.h"
#include "tests/routing/RoutingHostTestSupport.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

#include <QTemporaryDir>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// Takes one direct rule for a program from the editor to the running host and back. The region and
// the connected tunnel must exist before the view is built, because saving with apply prepares the
// profile again and hands it to that host. The policy call is wrapped to record the name of the
// operation it runs under. The digest the status monitor expects links both ends: its marker must
// appear in the profile on disk and in the host's report.
class MacAppFilterEndToEnd : public RoutingHostTest {};

// The route rule that sends the program's connections direct.
bool routesProgramDirect(const nlohmann::json& configuration, const QStringList& paths)
{
    // The paths are compared as a whole array, so number and order count: a rule listing one more
    // program is not accepted.
    nlohmann::json expected = nlohmann::json::array();
    for (const QString& path : paths) {
        expected.push_back(path.toStdString());
    }
    // A profile without route rules yields an empty array, so the result is false and the caller
    // can print the profile instead of meeting an exception.
    const nlohmann::json rules = configuration.value("/route/rules"_json_pointer, nlohmann::json::array());
    return std::any_of(rules.begin(), rules.end(), [&expected](const nlohmann::json& rule) {
        return rule.value("process_path", nlohmann::json()) == expected && rule.value("outbound", std::string()) == "direct";
    });
}

} // namespace

TEST_F(MacAppFilterEndToEnd, ADirectProgramRuleIsAppliedToTheRunningHost)
{
    RegionFixture regions;
    // A fatal failure inside a helper returns from the helper alone; this wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(prepareOneRegion(regions));
    KelvraRegionManager& manager = regions.manager();

    ExtensionEnvironments environments;
    ExtensionTunnelControl door(environments);
    ASSERT_NO_FATAL_FAILURE(connectTunnel(door));

    QTemporaryDir folder;
    const QString program = makeProgram(folder.path(), QStringLiteral("sync-client"));
    KelvraAppFilterEditorEnvironment environment =
        KelvraAppFilterEditorEnvironment::with(regions.appFilter(), regions.routing(), door);
    QStringList operations;
    environment.applyRoutingPolicy = [&manager, &operations](KelvraRoutingPolicy policy) {
        // The name is read at the moment of the call, while the operation is still the current
        // one. The captured list and manager are declared before the view, so they outlive it.
        operations.append(VPNOperationCoordinator::shared().currentOperationName());
        return manager.applyRoutingPolicy(std::move(policy));
    };
    environment.listCandidates = [] { return KelvraAppFilterEditorEnvironment::Candidates {}; };
    // An hour is longer than the test runs, so polling does not interfere and the loop at the end
    // asks for the status itself.
    environment.pollInterval = std::chrono::hours(1);
    KelvraMacAppFilterView view(KelvraStringCatalog::strings(KelvraLanguage::current()), environment, [] {});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(kEditorSize);
    view.show();
    // Showing the view starts loading apps and status; both must be over before the rule is added.
    ASSERT_TRUE(waitUntil([&] { return !view.model().adding().loadingApps() && !view.model().statusMonitor().refreshingStatus(); }));

    await(view.model().addRule(program, KelvraAppFilterRule::Kind::executable, KelvraAppFilterAction::direct));
    ASSERT_EQ(view.model().draft().rules.size(), 1);
    // The profile is checked against the paths the draft resolved, not against the path passed to
    // addRule.
    const KelvraAppFilterRule rule = view.model().draft().rules.first();
    press(view, QStringLiteral("kelvra.macAppFilter.saveApply"));
    ASSERT_TRUE(waitUntil([&] { return !view.model().working(); }, 30s));
    EXPECT_FALSE(view.model().error()) << view.model().error().value_or(QString()).toStdString();
    EXPECT_FALSE(view.model().notice()) << "a successful application leaves no notice";
    EXPECT_EQ(operations, QStringList { QStringLiteral("apply-app-filter") });

    const nlohmann::json configuration = engineProfileOnDisk();
    EXPECT_TRUE(routesProgramDirect(configuration, rule.resolvedExecutablePaths)) << configuration.dump();
    const std::optional<QString> digest = view.model().statusMonitor().expectedSnapshotSHA256().sha256;
    // Stops here without a digest, as the next lines dereference it.
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(configuration.value("/kelvra_app_filter/marker"_json_pointer, std::string()),
        KelvraAppFilterConfig::markerBase(*digest).toStdString());

    // The host took the new profile: it reports the marker of these rules, and that it
    // cannot enforce them.
    ASSERT_TRUE(waitUntil([&] {
        // A new request is made when none is running. The loop waits for the marker because an
        // earlier report may still describe the previous profile.
        if (!view.model().statusMonitor().refreshingStatus()) {
            view.model().refreshStatus();
        }
        const std::optional<KelvraAppFilterStatus>& status = view.model().statusMonitor().extensionStatus();
        return status && status->loadedRulesMarker == KelvraAppFilterConfig::markerBase(*digest);
    }, 15s));
    // Having loaded the rules and enforcing them are separate facts: the marker matches, yet the
    // panel says they are not applied.
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.status")),
        QStringLiteral("Not applied: This Kelvra build cannot identify apps."));
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.status.counts")),
        QStringLiteral("Connections checked: 0, matched a rule: 0, not attributed: 0"));
    EXPECT_EQ(door.status(), TunnelStatus::connected);
}
