// The card kinds, their stored set and order (checked in the shared database), and the rows.

#include "ApplicationLibrary/dashboard/CardRows.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

using C = DashboardCard;

QStringList names(const QList<DashboardCard>& cards)
{
    QStringList list;
    for (DashboardCard card : cards) {
        list.append(DashboardCards::rawValue(card));
    }
    return list;
}

// A stored list that was never written reads as empty; a written one as what was written.
std::optional<QStringList> written(const Preference<QStringList>& preference)
{
    // The default of these keys is empty, and the loads write only non-empty lists.
    const QStringList value = preference.get();
    // A key holding an empty list can't be told from one never written; both come back as nullopt.
    return value.isEmpty() ? std::nullopt : std::optional<QStringList>(value);
}

// The load ends only while events are being handled, so this waits for it. A failed ASSERT leaves
// just this helper, and the calling test goes on.
void loaded(DashboardCardConfiguration& configuration)
{
    ASSERT_TRUE(settle([&] { return !configuration.isLoading(); }));
}

class CardModelTest : public ::testing::Test {
protected:
    // The preferences outlive a single test, so what an earlier test stored has to go before the
    // next configuration loads.
    void SetUp() override { resetDashboardState(); }
};

} // namespace

// Each case stores up to two raw lists, loads a configuration from them and checks both the lists
// in memory and what the load wrote back. A nullopt in the last two columns means that the load
// left that key alone, as it does when nothing was stored.
TEST_F(CardModelTest, loadsStoredListsMigratingAndRepairingThem)
{
    // The two fallbacks differ. With nothing stored, the enabled cards come in declaration order
    // and the display order is the default one. Cards missing from a stored order are appended in
    // declaration order, so an order of only unknown names ends up as the whole declaration.
    const QStringList declaration { "status", "connections", "uploadTraffic", "downloadTraffic", "httpProxy", "clashMode", "profile" };
    const QStringList defaults { "uploadTraffic", "downloadTraffic", "status", "connections", "httpProxy", "clashMode", "profile" };
    struct Case {
        const char* name;
        QStringList storedEnabled;
        QStringList storedOrder;
        QStringList enabled;
        QStringList order;
        std::optional<QStringList> writtenEnabled;
        std::optional<QStringList> writtenOrder;
    };
    // In the third case "trafficTotal" reads as downloadTraffic, and the five missing cards follow
    // "profile" and it: status, connections, uploadTraffic, httpProxy, clashMode. In the last case
    // "traffic" reads as uploadTraffic, so the second "status" and the later "uploadTraffic" are
    // both duplicates and go. The profile card is added to an enabled list that lacks it, which is
    // why { "traffic" } gives two cards and unknown names alone give just "profile".
    const QList<Case> cases {
        { "nothing stored", {}, {}, declaration, defaults, std::nullopt, std::nullopt },
        { "old traffic name", { "traffic" }, {}, { "uploadTraffic", "profile" }, defaults, QStringList { "uploadTraffic", "profile" },
            std::nullopt },
        { "old total name in the order", {}, { "profile", "trafficTotal" }, declaration,
            { "profile", "downloadTraffic", "status", "connections", "uploadTraffic", "httpProxy", "clashMode" }, std::nullopt,
            QStringList { "profile", "downloadTraffic", "status", "connections", "uploadTraffic", "httpProxy", "clashMode" } },
        { "only unknown names", { "Status", "weather" }, { "Status", "weather" }, { "profile" }, declaration, QStringList { "profile" },
            declaration },
        { "duplicates keep the first", { "status", "profile", "status", "traffic", "uploadTraffic" },
            { "clashMode", "status", "clashMode", "trafficTotal", "downloadTraffic" }, { "status", "profile", "uploadTraffic" },
            { "clashMode", "status", "downloadTraffic", "connections", "uploadTraffic", "httpProxy", "profile" },
            QStringList { "status", "profile", "uploadTraffic" },
            QStringList { "clashMode", "status", "downloadTraffic", "connections", "uploadTraffic", "httpProxy", "profile" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear what the one before it
        // stored or had written back.
        resetDashboardState();
        // An empty list in the table stands for a key that was never set, so nothing is written
        // for it.
        if (!c.storedEnabled.isEmpty()) {
            SharedPreferences::enabledDashboardCards.set(c.storedEnabled);
        }
        if (!c.storedOrder.isEmpty()) {
            SharedPreferences::dashboardCardOrder.set(c.storedOrder);
        }
        DashboardCardConfiguration configuration;
        EXPECT_TRUE(configuration.isLoading());
        loaded(configuration);
        EXPECT_EQ(names(configuration.enabledCards()), c.enabled);
        EXPECT_EQ(names(configuration.cardOrder()), c.order);
        EXPECT_EQ(written(SharedPreferences::enabledDashboardCards), c.writtenEnabled);
        EXPECT_EQ(written(SharedPreferences::dashboardCardOrder), c.writtenOrder);
    }
}

// A newly enabled card goes in at the index equal to the number of enabled cards that come before
// it in the display order; the cards already there keep their places, even when they are out of
// order themselves.
TEST_F(CardModelTest, togglingFollowsTheDisplayOrderAndStoresAtOnce)
{
    SharedPreferences::enabledDashboardCards.set({ "profile", "status" });
    DashboardCardConfiguration configuration;
    loaded(configuration);
    ASSERT_EQ(configuration.cardOrder(), DashboardCards::defaultOrder());

    // The profile card can't be switched off, so this toggle leaves the list as it was.
    configuration.toggleCard(C::profile);
    EXPECT_EQ(names(configuration.enabledCards()), (QStringList { "profile", "status" }));

    configuration.toggleCard(C::uploadTraffic);
    EXPECT_EQ(names(configuration.enabledCards()), (QStringList { "uploadTraffic", "profile", "status" }));
    // In the default order connections is at 3. Of the enabled cards, uploadTraffic (0) and status
    // (2) come before it and profile (6) does not, so it goes in at index 2, between profile and
    // status.
    configuration.toggleCard(C::connections);
    EXPECT_EQ(names(configuration.enabledCards()), (QStringList { "uploadTraffic", "profile", "connections", "status" }));
    // The list in memory changes within the call, but the write to the store is not awaited, so
    // the stored value has to be waited for.
    EXPECT_TRUE(settle([] {
        return SharedPreferences::enabledDashboardCards.get() == QStringList { "uploadTraffic", "profile", "connections", "status" };
    }));

    configuration.toggleCard(C::uploadTraffic);
    EXPECT_EQ(names(configuration.enabledCards()), (QStringList { "profile", "connections", "status" }));
    // enabledCards() keeps its own order, while orderedEnabledCards() sorts by display position:
    // status 2, connections 3, profile 6.
    EXPECT_EQ(names(configuration.orderedEnabledCards()), (QStringList { "status", "connections", "profile" }));
    EXPECT_TRUE(settle([] { return SharedPreferences::enabledDashboardCards.get() == QStringList { "profile", "connections", "status" }; }));
    // The order was never touched.
    EXPECT_EQ(written(SharedPreferences::dashboardCardOrder), std::nullopt);
}

TEST_F(CardModelTest, movesChangeOnlyTheOrderAndResetEmptiesBothLists)
{
    SharedPreferences::enabledDashboardCards.set({ "status", "profile" });
    DashboardCardConfiguration configuration;
    loaded(configuration);
    const QStringList enabledBefore = SharedPreferences::enabledDashboardCards.get();

    // The last card (profile) to the front.
    await(configuration.moveCard({ 6 }, 0));
    EXPECT_EQ(names(configuration.cardOrder()),
        (QStringList { "profile", "uploadTraffic", "downloadTraffic", "status", "connections", "httpProxy", "clashMode" }));
    // The first card before the fourth: after the third.
    await(configuration.moveCard({ 0 }, 3));
    // The destination counts positions before the moved card is taken out. Position 3 is in front
    // of status, so once profile has left index 0 it lands at index 2.
    EXPECT_EQ(names(configuration.cardOrder()),
        (QStringList { "uploadTraffic", "downloadTraffic", "profile", "status", "connections", "httpProxy", "clashMode" }));
    EXPECT_EQ(SharedPreferences::dashboardCardOrder.get(), names(configuration.cardOrder()));
    EXPECT_EQ(SharedPreferences::enabledDashboardCards.get(), enabledBefore);

    await(configuration.resetToDefaults());
    EXPECT_FALSE(configuration.isLoading());
    // Reset brings the defaults back in memory but leaves both keys empty, so a later load again
    // takes the path for nothing stored.
    EXPECT_EQ(configuration.enabledCards(), DashboardCards::allCases());
    EXPECT_EQ(configuration.cardOrder(), DashboardCards::defaultOrder());
    EXPECT_EQ(written(SharedPreferences::enabledDashboardCards), std::nullopt);
    EXPECT_EQ(written(SharedPreferences::dashboardCardOrder), std::nullopt);
}

// The three toggles start writes that nobody awaits. The reset has to take effect after all of
// them, or an older toggle would bring back a stored list.
TEST_F(CardModelTest, aResetAfterQuickTogglesIsTheLastWordStored)
{
    DashboardCardConfiguration configuration;
    loaded(configuration);
    configuration.toggleCard(C::status);
    configuration.toggleCard(C::connections);
    configuration.toggleCard(C::httpProxy);
    await(configuration.resetToDefaults());
    // Lets anything still queued finish first; a late toggle write would then show up as a
    // non-empty list below.
    drain();
    EXPECT_EQ(configuration.enabledCards(), DashboardCards::allCases());
    EXPECT_EQ(written(SharedPreferences::enabledDashboardCards), std::nullopt);
    EXPECT_EQ(written(SharedPreferences::dashboardCardOrder), std::nullopt);
}

TEST_F(CardModelTest, aCardMissingFromTheOrderIsAppended)
{
    DashboardCardConfiguration configuration;
    // Before the first load ends the order is empty.
    ASSERT_TRUE(configuration.cardOrder().isEmpty());
    ASSERT_TRUE(configuration.enabledCards().isEmpty());
    // With an empty order no card has a position to sort by, so the cards stay in the order of the
    // toggles, although status comes before clashMode in the default order.
    configuration.toggleCard(C::clashMode);
    configuration.toggleCard(C::status);
    EXPECT_EQ(configuration.enabledCards(), (QList<DashboardCard> { C::clashMode, C::status }));
    // Lets the load end while the configuration still exists.
    loaded(configuration);
}

// Rows fill from the left, and two half-width cards share one only when they are direct
// neighbours. A full-width card takes a row of its own and separates those around it: status,
// profile, connections gives three rows. A half-width card without a partner also stands alone.
TEST(CardRowsTest, pairsNeighbouringHalfWidthCards)
{
    struct Case {
        QList<DashboardCard> cards;
        QList<QList<DashboardCard>> rows;
    };
    const QList<Case> cases {
        { {}, {} },
        { { C::status, C::connections, C::uploadTraffic }, { { C::status, C::connections }, { C::uploadTraffic } } },
        { { C::uploadTraffic, C::downloadTraffic, C::status }, { { C::uploadTraffic, C::downloadTraffic }, { C::status } } },
        { { C::status, C::profile, C::connections }, { { C::status }, { C::profile }, { C::connections } } },
        { { C::status, C::connections, C::uploadTraffic, C::downloadTraffic },
            { { C::status, C::connections }, { C::uploadTraffic, C::downloadTraffic } } },
        { { C::httpProxy, C::clashMode, C::status }, { { C::httpProxy }, { C::clashMode }, { C::status } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(names(c.cards).join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(cardRows(c.cards), c.rows);
    }
}

TEST(DashboardCardTest, namesTitlesAndWidths)
{
    EXPECT_EQ(DashboardCards::allCases().size(), 7);
    for (DashboardCard card : DashboardCards::allCases()) {
        // The raw names are what the preferences store, so each has to lead back to its own card.
        // The match is case-sensitive, which is why "Status" below is unknown.
        EXPECT_EQ(DashboardCards::fromRawValue(DashboardCards::rawValue(card)), card);
        EXPECT_FALSE(DashboardCards::title(card).isEmpty());
    }
    EXPECT_EQ(DashboardCards::fromRawValue(QStringLiteral("Status")), std::nullopt);
    EXPECT_EQ(DashboardCards::title(C::clashMode), QStringLiteral("Routing Mode"));
    EXPECT_TRUE(DashboardCards::isHalfWidth(C::downloadTraffic));
    EXPECT_FALSE(DashboardCards::isHalfWidth(C::httpProxy));
}

} // namespace kelvra::test
