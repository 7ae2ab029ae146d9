// Pictures of every state of the routing screen, in English, Arabic and Japanese, for a
// person to look at: test-output/routing/<state>-<language>.png.

#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"


#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

constexpr QSize kTallScreen(560, 1480);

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

struct Picture {
    const char* name;
    QSize size;
    State arrange;
};

void renderStates(KelvraLanguage language)
{
    const Picture pictures[] = {
        { "full-vpn", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView&) { fixture.appFilter().save(oneDirectApplication()); } },
        { "country-waiting", kScreenSize,
            [](RoutingScreenFixture&, KelvraAppFilterView& view) { press(view, kRussia); } },
        { "country-ready", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                serveRuleSets(fixture.server, KelvraDirectCountry::ir);
                press(view, kIran);
                press(view, kDownload);
                ASSERT_TRUE(waitUntil([&] { return !fixture.model().updating() && fixture.model().countryRulesReady(); }));
            } },
        { "country-downloading", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                serveRuleSets(fixture.server, KelvraDirectCountry::cn);
                FixtureResponse slow = FixtureResponse::text(200, QByteArray("SRS\x02", 4) + "geosite cn");
                slow.delay = 1500ms;
                fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), slow);
                press(view, kChina);
                press(view, kDownload);
                ASSERT_TRUE(fixture.model().updating());
            } },
        { "custom-rules", kTallScreen, [](RoutingScreenFixture&, KelvraAppFilterView& view) { addThreeRules(view); } },
        { "custom-rules-editing", kTallScreen,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                addThreeRules(view);
                fixture.model().startEditing(fixture.model().draft().rules[1]);
            } },
        { "custom-rules-error", kTallScreen,
            [](RoutingScreenFixture&, KelvraAppFilterView& view) {
                addThreeRules(view);
                addRule(view, KelvraRoutingRule::Kind::ipCIDR, QStringLiteral("10.0.0.0/99"), KelvraRoutingAction::direct);
            } },
        { "custom-rules-delete", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                addThreeRules(view);
                fixture.model().requestDelete(fixture.model().draft().rules[2]);
            } },
        { "applying", kScreenSize,
            [](RoutingScreenFixture& fixture, KelvraAppFilterView& view) {
                fixture.scriptTunnel(true, TunnelStatus::connected);
                fixture.tunnel.hold(QStringLiteral("restart"));
                press(view, kApply);
                ASSERT_TRUE(fixture.model().saving());
            } },
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        RoutingScreenFixture fixture;
        useLanguage(language);
        KelvraAppFilterView& view = fixture.open();
        view.resize(picture.size);
        picture.arrange(fixture, view);
        view.refresh();
        const QImage image = saveScreen(view, QString::fromLatin1(picture.name), language);
        EXPECT_FALSE(image.isNull());
        // Let the tasks the picture left running end before the fixture goes.
        fixture.tunnel.release(QStringLiteral("restart"));
        EXPECT_TRUE(waitUntil([&] { return !fixture.model().updating() && !fixture.model().saving(); }, 10s));
    }
}

} // namespace

TEST(RoutingPictures, English) { renderStates(KelvraLanguage::en); }

TEST(RoutingPictures, Arabic) { renderStates(KelvraLanguage::ar); }

TEST(RoutingPictures, Japanese) { renderStates(KelvraLanguage::ja); }
