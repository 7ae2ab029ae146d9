// The routing screen's modes, country rule sets and exception summary, driven through its
// controls: what the draft becomes, what is stored (nothing before Apply but the rule sets),
// the country block's states and when Apply can be pressed.

#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

const QString kDownloadProgress = QStringLiteral("kelvra.routing.downloadProgress");
const QString kExceptions = QStringLiteral("kelvra.routing.appExceptions");

// Lists the marked rows in a fixed order. Comparing the result with a one-item list therefore
// proves two things at once: that row is marked, and none of the other four is.
QStringList selectedRows(QWidget& view)
{
    QStringList rows;
    for (const QString& row : { kFullVPN, kChina, kRussia, kIran, kCustom }) {
        if (selected(view, row)) {
            rows.append(row);
        }
    }
    return rows;
}

} // namespace

TEST(RoutingModes, RussiaThenFullVPNKeepsTheDirectCountryAndSelectsNoCountryRow)
{
    RoutingScreenFixture fixture;
    KelvraAppFilterView& view = fixture.open();
    EXPECT_EQ(selectedRows(view), QStringList { kFullVPN });
    EXPECT_FALSE(shown(view, kStatus));

    press(view, kRussia);
    // The country row replaces the full VPN row in the marking. Its rule sets are not there yet,
    // so the download is offered and Apply stays closed.
    EXPECT_EQ(selectedRows(view), QStringList { kRussia });
    EXPECT_EQ(shownText(view, kStatus), QStringLiteral("Download rules for the selected country"));
    EXPECT_TRUE(enabled(view, kDownload));
    EXPECT_FALSE(enabled(view, kApply));

    press(view, kFullVPN);
    EXPECT_EQ(selectedRows(view), QStringList { kFullVPN });
    EXPECT_EQ(fixture.model().draft().mode, KelvraRoutingMode::fullVPN);
    // Going back to full VPN changes the mode but leaves ru in the draft. The country row is
    // unmarked all the same, because the marking follows the mode first.
    EXPECT_EQ(fixture.model().draft().directCountry, KelvraDirectCountry::ru);
    EXPECT_FALSE(shown(view, kStatus));
    EXPECT_TRUE(enabled(view, kApply));
    // A selection changes only the draft.
    EXPECT_EQ(fixture.routing().policy().mode, KelvraRoutingMode::fullVPN);
    EXPECT_FALSE(fixture.routing().policy().directCountry.has_value());
}

TEST(RoutingModes, ACountryDirectDraftWithoutACountryIsChinaAndDownloadsChinasRuleSets)
{
    RoutingScreenFixture fixture;
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    // Builds a policy that has the direct-country mode but names no country. It is saved before
    // the screen opens, so that the draft starts from it.
    KelvraRoutingPolicy stored = KelvraRoutingPolicy::defaultPolicy();
    stored.mode = KelvraRoutingMode::chinaDirect;
    fixture.routing().save(stored);

    KelvraAppFilterView& view = fixture.open();
    EXPECT_EQ(selectedRows(view), QStringList { kChina });
    press(view, kDownload);
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().updating() && shownText(view, kStatus) == KelvraRoutingWords::countryReady; }));
    // The counts show which country the missing one was taken for: China's geosite file was
    // fetched once and Russia's not at all.
    EXPECT_EQ(fixture.server.count(geositePath(KelvraDirectCountry::cn)), 1);
    EXPECT_EQ(fixture.server.count(geositePath(KelvraDirectCountry::ru)), 0);
    // China is only assumed for the display and the download; the draft itself still names no
    // country afterwards.
    EXPECT_FALSE(fixture.model().draft().directCountry.has_value());
    EXPECT_EQ(fixture.model().draft().china, fixture.routing().policy().china);
    EXPECT_TRUE(enabled(view, kApply));
}

TEST(RoutingCountryRules, ADownloadFromTheRuleSetHostMakesTheCountryReadyAndKeepsTheDraft)
{
    RoutingScreenFixture fixture;
    serveRuleSets(fixture.server, KelvraDirectCountry::ru);
    // The length is given explicitly, so the four header bytes are taken as they are before the
    // text is appended.
    FixtureResponse slowGeosite = FixtureResponse::text(200, QByteArray("SRS\x02", 4) + "geosite ru");
    // The delay keeps the download running while the checks right after the press look at the
    // progress state. A much shorter one could let it finish first.
    slowGeosite.delay = 400ms;
    // Set after serveRuleSets, because the test relies on this later answer being the one served
    // for the geosite path.
    fixture.server.on("GET", geositePath(KelvraDirectCountry::ru), slowGeosite);
    KelvraAppFilterView& view = fixture.open();
    press(view, kCustom);
    addRule(view, KelvraRoutingRule::Kind::domainSuffix, QStringLiteral("corp.example"), KelvraRoutingAction::vpn);
    ASSERT_EQ(fixture.model().draft().rules.size(), 1);
    // Kept from before the country is picked, so the comparison at the end covers both the change
    // of mode and the download.
    const QList<KelvraRoutingRule> rules = fixture.model().draft().rules;
    press(view, kRussia);
    EXPECT_FALSE(enabled(view, kApply));
    EXPECT_FALSE(shown(view, kDownloadProgress));

    press(view, kDownload);
    // These checks follow the press without waiting, as they describe the time in between: both
    // buttons are closed, the progress is shown and the status still asks for the download.
    EXPECT_TRUE(fixture.model().updating());
    EXPECT_FALSE(enabled(view, kDownload));
    EXPECT_FALSE(enabled(view, kApply));
    EXPECT_TRUE(shown(view, kDownloadProgress));
    EXPECT_EQ(shownText(view, kStatus), QStringLiteral("Download rules for the selected country"));

    ASSERT_TRUE(waitUntil([&] { return !fixture.model().updating(); }));
    EXPECT_EQ(shownText(view, kStatus), QStringLiteral("Country routing is ready"));
    EXPECT_EQ(selectedRows(view), QStringList { kRussia });
    // All the direct countries share the chinaDirect mode, and directCountry tells them apart.
    // Russia is therefore stored as chinaDirect with ru, and the mode alone does not mean China.
    EXPECT_EQ(fixture.model().draft().mode, KelvraRoutingMode::chinaDirect);
    EXPECT_EQ(fixture.model().draft().directCountry, KelvraDirectCountry::ru);
    EXPECT_EQ(fixture.model().draft().rules, rules);
    // Fatal, because the next check reads through this optional.
    ASSERT_TRUE(fixture.model().draft().countryRules.has_value());
    EXPECT_EQ(fixture.model().draft().countryRules->value(QStringLiteral("ru")),
        fixture.routing().policy().countryRules->value(QStringLiteral("ru")));
    EXPECT_TRUE(enabled(view, kDownload));
    EXPECT_TRUE(enabled(view, kApply));
    EXPECT_FALSE(shown(view, kDownloadProgress));
    EXPECT_FALSE(shown(view, kError));
    // The rule sets are the one thing stored before Apply; the stored mode is untouched.
    EXPECT_EQ(fixture.routing().policy().mode, KelvraRoutingMode::fullVPN);
}

TEST(RoutingCountryRules, AnAnswerThatIsNoRuleSetShowsItsErrorAndChangesNothing)
{
    RoutingScreenFixture fixture;
    serveRuleSets(fixture.server, KelvraDirectCountry::ir);
    // The answer has status 200, so the request itself succeeds and the refusal has to come from
    // looking at the content.
    fixture.server.on("GET", geositePath(KelvraDirectCountry::ir), FixtureResponse::text(200, "<html>not a rule set</html>"));
    KelvraAppFilterView& view = fixture.open();
    press(view, kIran);
    // Both copies are taken after the country is picked and before the download, so any difference
    // later comes from the failed download alone.
    const KelvraRoutingPolicy draft = fixture.model().draft();
    const KelvraRoutingPolicy stored = fixture.routing().policy();

    press(view, kDownload);
    // Waits for the error as well as for the end of the update, so the text is not read before the
    // label has appeared.
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().updating() && shown(view, kError); }));
    EXPECT_EQ(shownText(view, kError), QStringLiteral("Rule set validation failed"));
    EXPECT_EQ(shownText(view, kStatus), QStringLiteral("Download rules for the selected country"));
    EXPECT_EQ(fixture.model().draft(), draft);
    EXPECT_EQ(fixture.routing().policy(), stored);
    EXPECT_TRUE(enabled(view, kDownload));
    EXPECT_FALSE(enabled(view, kApply));
}

TEST(RoutingExceptions, OnlyDirectAndBlockedApplicationRulesAreCounted)
{
    using A = KelvraAppFilterAction;
    // Builds a filter policy with one rule per action. The running index gives each rule its own
    // program path, /usr/bin/tool0, /usr/bin/tool1 and so on, so no two rules name the same
    // application.
    const auto policyOf = [](QList<A> actions) {
        KelvraAppFilterPolicy policy;
        int index = 0;
        for (const A action : actions) {
            policy.rules.append(programRule(QStringLiteral("/usr/bin/tool%1").arg(index++), action));
        }
        return policy;
    };
    const QString appliedOne = QStringLiteral(
        "App filter exceptions: 1 direct, 0 blocked. An app rule takes priority over this mode for that app.");
    // A case without a direct or blocked rule expects no summary at all, not one with zeros. For
    // block, direct, block, followRoutingMode the result is 1 direct and 2 blocked, since the last
    // rule is not an exception. The flag picks between the applied and the saved-only wording.
    const struct {
        const char* name;
        QList<A> actions;
        bool systemExtension;
        std::optional<QString> summary;
    } cases[] = {
        { "none", {}, true, std::nullopt },
        { "follow and vpn only", { A::followRoutingMode, A::vpn, A::vpn }, true, std::nullopt },
        { "one direct", { A::direct, A::vpn }, true, appliedOne },
        { "two blocked, one direct", { A::block, A::direct, A::block, A::followRoutingMode }, true,
            QStringLiteral("App filter exceptions: 1 direct, 2 blocked. An app rule takes priority over this mode for that app.") },
        { "not applied by this build", { A::block }, false,
            QStringLiteral("App filter rules (0 direct, 1 blocked) are saved but not applied in this Kelvra version.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KelvraAppFilterViewModel::exceptionSummary(policyOf(c.actions), c.systemExtension), c.summary);
    }

    // The screen shows the filter store's policy as it is when the screen is built.
    RoutingScreenFixture fixture;
    // Only rules that do not count are stored for the first screen, so the label must be hidden
    // although the policy is not empty.
    fixture.appFilter().save(policyOf({ A::followRoutingMode, A::vpn }));
    KelvraAppFilterView& plain = fixture.open();
    EXPECT_FALSE(shown(plain, kExceptions));
    fixture.appFilter().save(policyOf({ A::direct }));
    KelvraAppFilterView& withException = fixture.open();
    EXPECT_EQ(shownText(withException, kExceptions), appliedOne);
}

TEST(RoutingDraft, EditsNotAppliedAreGoneWhenTheScreenIsShownAgain)
{
    RoutingScreenFixture fixture;
    KelvraAppFilterView& view = fixture.open();
    press(view, kCustom);
    addRule(view, KelvraRoutingRule::Kind::domainSuffix, QStringLiteral("corp.example"), KelvraRoutingAction::vpn);
    // Leaves the draft different from the stored policy in two ways, an added rule and another
    // mode, so the reset has to cover both.
    press(view, kIran);
    ASSERT_EQ(fixture.model().draft().rules.size(), 1);

    press(view, QStringLiteral("kelvra.routing.back"));
    EXPECT_EQ(fixture.backCount, 1);
    EXPECT_EQ(fixture.routing().policy().mode, KelvraRoutingMode::fullVPN);

    fixture.reopen();
    // The draft must equal the whole stored policy, which covers the rules too. The same view is
    // checked after reopening, so its marking has to follow the new draft.
    EXPECT_EQ(fixture.model().draft(), fixture.routing().policy());
    EXPECT_EQ(selectedRows(view), QStringList { kFullVPN });
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.routing.defaultHint")));
}
