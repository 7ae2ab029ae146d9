// The picker's list holds tiles only for the rows in view and a few around them: a long
// catalog makes no more tiles than a short one, scrolling reuses them for the rows that come
// into view, a region that stays in view keeps its tile, and a press gives the region the
// tile shows at that moment.

#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTileList.h"
#include "tests/support/TestSupport.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

QList<KelvraRegionTileList::Row> rows(int count)
{
    QList<KelvraRegionTileList::Row> made;
    for (int i = 0; i < count; ++i) {
        KelvraRegionItem region;
        region.server.id = QStringLiteral("region-%1").arg(i);
        region.countryName = QStringLiteral("Country %1").arg(i);
        region.available = true;
        made.append({ region, false, true });
    }
    return made;
}

QStringList idsOf(const QList<KelvraRegionTile*>& tiles)
{
    QStringList ids;
    for (const KelvraRegionTile* tile : tiles) {
        ids.append(tile->region().server.id);
    }
    return ids;
}

// The list in a scroll view that shows `visibleRows` rows at a time.
struct ScrolledList {
    KelvraRegionTileList* list;
    KelvraScrollArea scroll;
    std::optional<KelvraRegionItem> pressed;

    explicit ScrolledList(int visibleRows)
        : list(new KelvraRegionTileList(KelvraStringCatalog::strings(KelvraLanguage::en).region,
              [this](const KelvraRegionItem& region) { pressed = region; }))
        , scroll(list)
    {
        const int tileHeight = KelvraRegionTile::rowHeight + 2 * KelvraRegionTile::verticalInset;
        scroll.resize(520, visibleRows * tileHeight + 2 * KelvraRegionTileList::verticalMargin);
        scroll.show();
    }
};

} // namespace

TEST(RegionTileList, HoldsTilesOnlyForTheRowsInView)
{
    struct Case {
        const char* name;
        int regions;
        int fewestTiles;
        int mostTiles;
    };
    constexpr int visible = 5;
    // The rows in view, one cut by the view's edge, and the rows around them.
    constexpr int most = visible + 1 + KelvraRegionTileList::rowsAround;
    const Case cases[] = {
        { "fewer regions than rows in view", 3, 3, 3 },
        { "a long catalog", 300, visible, most },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrolledList scrolled(visible);
        scrolled.list->setRows(rows(c.regions));
        ASSERT_TRUE(test::waitUntil([&] { return scrolled.list->tiles().size() >= c.fewestTiles; }));
        EXPECT_LE(scrolled.list->tiles().size(), c.mostTiles);
        QStringList expected;
        for (int i = 0; i < scrolled.list->tiles().size(); ++i) {
            expected.append(QStringLiteral("region-%1").arg(i));
        }
        EXPECT_EQ(idsOf(scrolled.list->tiles()), expected) << "the first rows, in list order";
    }
}

TEST(RegionTileList, ScrollingReusesTilesForTheRowsThatComeIntoView)
{
    ScrolledList scrolled(5);
    scrolled.list->setRows(rows(300));
    ASSERT_TRUE(test::waitUntil([&] { return !scrolled.list->tiles().isEmpty(); }));
    const int made = scrolled.list->findChildren<KelvraRegionTile*>().size();
    scrolled.scroll.verticalScrollBar()->setValue(scrolled.scroll.verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return scrolled.list->tile(QStringLiteral("region-299")) != nullptr; }));
    EXPECT_FALSE(scrolled.list->tile(QStringLiteral("region-0")));
    EXPECT_EQ(scrolled.list->findChildren<KelvraRegionTile*>().size(), made) << "no tile made for the scroll";

    // A press goes with the region the reused tile shows now.
    KelvraRegionTile* last = scrolled.list->tile(QStringLiteral("region-299"));
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_TRUE(scrolled.pressed.has_value());
    EXPECT_EQ(scrolled.pressed->server.id, QStringLiteral("region-299"));
}

TEST(RegionTileList, ARegionThatStaysInViewKeepsItsTile)
{
    ScrolledList scrolled(5);
    scrolled.list->setRows(rows(3));
    ASSERT_TRUE(test::waitUntil([&] { return scrolled.list->tiles().size() == 3; }));
    KelvraRegionTile* second = scrolled.list->tile(QStringLiteral("region-1"));
    QList<KelvraRegionTileList::Row> republished = rows(3);
    republished.removeFirst();
    republished.first().region.latencyMs = 42;
    scrolled.list->setRows(republished);
    EXPECT_EQ(scrolled.list->tiles().size(), 2);
    EXPECT_EQ(scrolled.list->tile(QStringLiteral("region-1")), second);
    EXPECT_EQ(second->region().latencyMs, 42);
}
