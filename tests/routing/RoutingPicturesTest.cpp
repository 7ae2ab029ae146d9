// Pictures of every state of the routing screen, in English, Arabic and Japanese, for a
// person to look at (test-output/routing/<state>-<language>.png), each checked for the
// controls and texts its state must show.

#include "tests/foundation/RenderSupport.h"
#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"


#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// Gives the rule list room to appear whole in one picture together with the form or the Apply
// button.
constexpr QSize kTallScreen(560, 1480);

// Adds three rules that differ in kind and in action. Their order matters: the editing state takes
// index 1 and the delete state index 2, and the values must match kThreeRules.
void addThreeRules(QWidget& view)
{
    press(view, kCustom);
    addRule(view, KelvraRoutingRule::Kind::domainSuffix, QStringLiteral("intranet.example"), KelvraRoutingAction::direct);
    addRule(view, KelvraRoutingRule::Kind::ipCIDR, QStringLiteral("192.168.0.0/16"), KelvraRoutingAction::vpn);
    addRule(view, KelvraRoutingRule::Kind::domain, QStringLiteral("ads.tracker.example"), KelvraRoutingAction::block);
}

KelvraAppFilterPolicy oneDirectApplication()
{
    KelvraAppFilterPolicy policy;
    policy.rules = { programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::direct) };
    return policy;
}

using State = std::function<void(RoutingScreenFixture&, KelvraAppFilterView&)>;

// A state to draw, and what its picture must show: the controls named (shown whole and
// drawn) and the texts the user entered.
struct Picture {
    const char* name;
    QSize size;
    // Brings the open, already resized screen into the state. It returns void so that it can use
    // the ASSERT macros; a fatal failure ends only this step, and the picture is still drawn and
    // checked.
    State arrange;
    // Needs at least one name, as the first is read without a check; when it is a mode row, that
    // row must also be marked as selected.
    QStringList shows;
    QStringList texts = {};
};

const QStringList kThreeRules { QStringLiteral("intranet.example"), QStringLiteral("192.168.0.0/16"), QStringLiteral("ads.tracker.example") };

// Takes every state through the same steps: fresh fixture, language, screen, size, arrangement,
// refresh, picture, checks. Drawing comes before the checks, so a state that fails them still
// leaves its picture.
void renderStates(KelvraLanguage language)
{
    const Picture pictures[] = {
        { "full-vpn", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView&) { fixture.appFilter().save(oneDirectApplication()); },
            { kFullVPN, kCustom, QStringLiteral("kelvra.routing.appExceptions") } },
        { "country-waiting", kScreenSize,
            [](RoutingScreenFixture&, KelvraAppFilterView& view) { press(view, kRussia); }, { kRussia, kStatus, kDownload } },
        { "country-ready", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                serveRuleSets(fixture.server, KelvraDirectCountry::ir);
                press(view, kIran);
                press(view, kDownload);
                // Waits for the rule sets to be ready and not just for the update to end, since a
                // failed download would end it too.
                ASSERT_TRUE(waitUntil([&] { return !fixture.model().updating() && fixture.model().countryRulesReady(); }));
            },
            { kIran, kStatus } },
        { "country-downloading", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                serveRuleSets(fixture.server, KelvraDirectCountry::cn);
                FixtureResponse slow = FixtureResponse::text(200, QByteArray("SRS\x02", 4) + "geosite cn");
                // Long enough for the picture to be drawn while the download still runs, and well
                // below the ten seconds allowed at the end of the loop.
                slow.delay = 1500ms;
                fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), slow);
                press(view, kChina);
                press(view, kDownload);
                ASSERT_TRUE(fixture.model().updating());
            },
            { kChina, QStringLiteral("kelvra.routing.downloadProgress") } },
        { "custom-rules", kTallScreen, [](RoutingScreenFixture&, KelvraAppFilterView& view) { addThreeRules(view); },
            { kCustom, QStringLiteral("kelvra.routing.rules"), kApply }, kThreeRules },
        { "custom-rules-editing", kTallScreen,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                addThreeRules(view);
                fixture.model().startEditing(fixture.model().draft().rules[1]);
            },
            { kRuleValue, kRuleSave }, kThreeRules },
        { "custom-rules-error", kTallScreen,
            [](RoutingScreenFixture&, KelvraAppFilterView& view) {
                addThreeRules(view);
                // The /99 prefix is refused, so the value stays in the field instead of joining
                // the list. That is why a fourth text is expected beside the three rules.
                addRule(view, KelvraRoutingRule::Kind::ipCIDR, QStringLiteral("10.0.0.0/99"), KelvraRoutingAction::direct);
            },
            { kError, kRuleValue }, kThreeRules + QStringList { QStringLiteral("10.0.0.0/99") } },
        { "custom-rules-delete", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                addThreeRules(view);
                // Index 2 is ads.tracker.example. The request only opens the confirmation, which
                // is what the picture has to show.
                fixture.model().requestDelete(fixture.model().draft().rules[2]);
            },
            { QStringLiteral("kelvra.routing.deleteConfirmation") } },
        { "applying", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                fixture.scriptTunnel(true, TunnelStatus::connected);
                // The restart is held before Apply is pressed, so that applying cannot finish and
                // the saving state lasts until the release below.
                fixture.tunnel.hold(QStringLiteral("restart"));
                press(view, kApply);
                ASSERT_TRUE(fixture.model().saving());
            },
            { QStringLiteral("kelvra.routing.applyProgress") } },
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        RoutingScreenFixture fixture;
        // Set before the screen is opened, because its widgets take their language and direction
        // when they are created.
        useLanguage(language);
        KelvraAppFilterView& view = fixture.open();
        view.resize(picture.size);
        picture.arrange(fixture, view);
        // Some arrangements change a store or the model directly and not through the controls, so
        // the view is brought up to date before it is drawn.
        view.refresh();
        const QImage image = saveScreen(view, QString::fromLatin1(picture.name), language);
        EXPECT_EQ(image.size(), picture.size);
        expectShown(image, view, picture.shows);
        expectTextsShown(view, picture.texts);
        // Only states that list a mode row first are checked for the marking; the others begin
        // with a different control.
        if (picture.shows.first().startsWith(QStringLiteral("kelvra.routing.mode."))) {
            EXPECT_TRUE(selected(view, picture.shows.first())) << "the mode picked is marked";
        }
        // Let the tasks the picture left running end before the fixture goes.
        fixture.tunnel.release(QStringLiteral("restart"));
        EXPECT_TRUE(waitUntil([&] { return !fixture.model().updating() && !fixture.model().saving(); }, 10s));
    }
}

} // namespace

TEST(RoutingPictures, English) { renderStates(KelvraLanguage::en); }

// The right-to-left language of the three: direction() mirrors the layout for it, while English
// and Japanese are drawn left to right.
TEST(RoutingPictures, Arabic) { renderStates(KelvraLanguage::ar); }

TEST(RoutingPictures, Japanese) { renderStates(KelvraLanguage::ja); }
