// The outbound-groups page against the scripted command-channel peer: loading, empty and
// sections; selections pending until the engine reports them, refused ones undone; the
// local expansion winning over the engine's; the section's layouts at given widths; the
// delay colours; and which taps send what.

#include "ApplicationLibrary/engine/GroupDelay.h"
#include "ApplicationLibrary/engine/GroupDelayBar.h"
#include "ApplicationLibrary/engine/GroupItemView.h"
#include "ApplicationLibrary/engine/GroupListView.h"
#include "ApplicationLibrary/engine/GroupListViewModel.h"
#include "ApplicationLibrary/engine/GroupView.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "Library/core/Variant.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// One constant serves waiting for the request, reading its parameters, refusing it and counting
// it, so all of them speak of the same command.
const QString kSelect = QStringLiteral("command.selectOutbound");

// Each state of the page is one widget in a stack, so the object name of the current widget tells
// which state the user sees. Neither pointer is checked: the page must have its stack with a
// current widget.
QString shownName(GroupListView& page) { return page.findChild<QStackedWidget*>()->currentWidget()->objectName(); }

// Reads the model, not the cards. A tag with no group gives a null string instead of a crash, so a
// wait condition can poll it while groups come and go.
QString selectedIn(GroupListView& page, const QString& tag)
{
    const OutboundGroup* group = page.model().group(tag);
    return group ? group->selected : QString();
}

// The three members and their delays stay the same, so two reports made here differ only in
// selection and expansion, and a change on the page comes from one of these.
ZovavuOutboundGroup proxy(const QString& selected, bool expanded = true)
{
    return engineGroup(QStringLiteral("proxy"), selected,
        { member(QStringLiteral("A"), 120), member(QStringLiteral("B"), 0), member(QStringLiteral("C"), 1600) }, expanded);
}

// The page over a connected shared client whose engine reports `groups`, once their
// sections are there.
GroupListView* openPage(PageFixture& fixture, const QList<ZovavuOutboundGroup>& groups, QSize size = QSize(640, 720))
{
    // The groups are sent before the page exists, so the page gets them through the client it
    // shares with the fixture.
    fixture.environments.connectCommandClient();
    fixture.peer.sendGroups(groups);
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page, size);
    // An ASSERT cannot be used in a function that returns a value, so a failed wait still hands
    // back the page; callers that need a section assert that it is there first. Tags in the list
    // must differ, as a repeated tag gives only one section and the sizes would never match.
    EXPECT_TRUE(waitUntil([&] { return page->sections().size() == groups.size(); }));
    return page;
}

} // namespace

TEST(GroupPage, LoadingThenEmptyThenSections)
{
    PageFixture fixture;
    fixture.environments.connectCommandClient();
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page);
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.groups.loading"));
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("kelvra.groups.loading"))->text(), QStringLiteral("Loading..."));

    // A report without groups is not the same as no report yet: it ends the loading state and
    // shows the empty text.
    fixture.peer.sendGroups({});
    // No section appears for an empty report, so the end of loading is the sign that it has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !page->model().isLoading(); }));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.groups.empty"));
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("kelvra.groups.empty"))->text(), QStringLiteral("Empty groups"));

    // The second group is collapsed, not selectable and has no members, though its selection names
    // one. It must still get a section, with the count 0 and no rows in its delay bar.
    fixture.peer.sendGroups({ proxy(QStringLiteral("A")), engineGroup(QStringLiteral("auto"), QStringLiteral("A"), {}, false, false, QStringLiteral("urltest")) });
    ASSERT_TRUE(waitUntil([&] { return page->sections().size() == 2; }));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.groups.scroll"));
    EXPECT_EQ(page->sections()[0]->tag(), QStringLiteral("proxy"));
    EXPECT_EQ(child<QLabel>(*page->sections()[1], QStringLiteral("kelvra.groups.count"))->text(), QStringLiteral("0"));
    // The engine's raw type is "urltest"; the label shows the display form.
    EXPECT_EQ(child<QLabel>(*page->sections()[1], QStringLiteral("kelvra.groups.type"))->text(), QStringLiteral("URLTest"));
    EXPECT_TRUE(page->sections()[1]->delayBar()->rowSizes().isEmpty());

    // A report with a tag twice takes the first.
    fixture.peer.sendGroups({ proxy(QStringLiteral("A")), proxy(QStringLiteral("C")) });
    // The section count falling from 2 to 1 shows that the new report was taken in. The second
    // entry, which selects C, is dropped.
    ASSERT_TRUE(waitUntil([&] { return page->sections().size() == 1; }));
    EXPECT_EQ(selectedIn(*page, QStringLiteral("proxy")), QStringLiteral("A"));
}

// The shown selection in order: A is reported, B is clicked and shown at once, A is reported again
// and B stays, B is reported and stops being pending, C is reported and shown. Then A is clicked,
// refused, and C returns.
TEST(GroupPage, ASelectionStaysUntilTheEngineReportsItAndARefusalShowsTheReportedOneAgain)
{
    PageFixture fixture;
    GroupListView* page = openPage(fixture, { proxy(QStringLiteral("A")) });
    ASSERT_NE(page->section(QStringLiteral("proxy")), nullptr);
    GroupView* section = page->section(QStringLiteral("proxy"));

    click(section->card(QStringLiteral("B")));
    // Checked before waiting for the request, because the choice is shown without an answer from
    // the engine.
    EXPECT_EQ(selectedIn(*page, QStringLiteral("proxy")), QStringLiteral("B"));
    EXPECT_TRUE(section->card(QStringLiteral("B"))->selected());
    ASSERT_TRUE(fixture.peer.waitForRequest(kSelect));
    const QJsonObject sent = fixture.peer.received(kSelect).first().params;
    EXPECT_EQ(sent.value(QStringLiteral("group")).toString(), QStringLiteral("proxy"));
    EXPECT_EQ(sent.value(QStringLiteral("outbound")).toString(), QStringLiteral("B"));

    fixture.peer.sendGroups({ proxy(QStringLiteral("A")) });
    // The right outcome here is that nothing changes, so there is no condition to wait for. Idling
    // lets the report be handled first; otherwise the check could pass merely because the report
    // had not arrived.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(selectedIn(*page, QStringLiteral("proxy")), QStringLiteral("B"));
    fixture.peer.sendGroups({ proxy(QStringLiteral("B")) });
    // B is shown before and after this report, so only the emptied pending list tells that it was
    // handled. The report of C has to come after that, since a pending B would hide it.
    ASSERT_TRUE(waitUntil([&] { return page->model().pendingSelections().isEmpty(); }));
    fixture.peer.sendGroups({ proxy(QStringLiteral("C")) });
    ASSERT_TRUE(waitUntil([&] { return selectedIn(*page, QStringLiteral("proxy")) == QLatin1String("C"); }));

    // Refused: the engine's C again, beside the alert.
    fixture.peer.fail(kSelect, DomainError(QStringLiteral("Engine"), 3, QStringLiteral("outbound not found")));
    click(section->card(QStringLiteral("A")));
    EXPECT_EQ(selectedIn(*page, QStringLiteral("proxy")), QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return page->model().alert().has_value(); }));
    // The fallback is the last reported selection, C, and not B, the user's own earlier choice.
    EXPECT_EQ(selectedIn(*page, QStringLiteral("proxy")), QStringLiteral("C"));
    EXPECT_TRUE(page->model().pendingSelections().isEmpty());
    EXPECT_TRUE(page->model().alert()->title.contains(QStringLiteral("select outbound")));
    ASSERT_TRUE(waitUntil([&] { return page->window()->findChild<QMessageBox*>() != nullptr; }));

    // The selected card, and any card of a group that is not selectable, send nothing.
    const qsizetype before = fixture.peer.received(kSelect).size();
    // The taps go straight to the section because "gone" has no card to click. C is the current
    // selection, so tapping it asks for no change.
    section->tapCard(QStringLiteral("C"));
    section->tapCard(QStringLiteral("gone"));
    fixture.peer.sendGroups({ engineGroup(QStringLiteral("proxy"), QStringLiteral("A"), { member(QStringLiteral("A"), 1), member(QStringLiteral("B"), 1) }, true, false) });
    // Tapping B before this report is handled would reach the group while it is still selectable,
    // and a request would be sent.
    ASSERT_TRUE(waitUntil([&] { return selectedIn(*page, QStringLiteral("proxy")) == QLatin1String("A"); }));
    section->tapCard(QStringLiteral("B"));
    // Gives a wrongly sent request time to reach the peer before the requests are counted.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(fixture.peer.received(kSelect).size(), before);
}

TEST(GroupPage, TheLocalExpansionWinsUntilTheGroupLeavesAndTheBoltRunsAURLTest)
{
    PageFixture fixture;
    GroupListView* page = openPage(fixture, { proxy(QStringLiteral("A"), true) });
    ASSERT_NE(page->section(QStringLiteral("proxy")), nullptr);
    GroupView* section = page->section(QStringLiteral("proxy"));
    EXPECT_TRUE(child<QWidget>(*section, QStringLiteral("kelvra.groups.grid"))->isVisible());

    click(child<QToolButton>(*section, QStringLiteral("kelvra.groups.expand")));
    EXPECT_FALSE(page->model().group(QStringLiteral("proxy"))->isExpand);
    EXPECT_TRUE(section->delayBar()->isVisible());
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.setGroupExpand")));
    // The fallback value is true, so a missing or non-boolean parameter fails the check instead of
    // passing as false.
    EXPECT_FALSE(fixture.peer.received(QStringLiteral("command.setGroupExpand")).first().params.value(QStringLiteral("expand")).toBool(true));

    // The report says expanded while the user has collapsed the group. Its selection moves from A
    // to B as well, which gives the wait something to see while the expansion must stay as it is.
    fixture.peer.sendGroups({ proxy(QStringLiteral("B"), true) });
    ASSERT_TRUE(waitUntil([&] { return selectedIn(*page, QStringLiteral("proxy")) == QLatin1String("B"); }));
    EXPECT_FALSE(page->model().group(QStringLiteral("proxy"))->isExpand);

    // A report without the group drops the local choice. When the same tag comes back, the
    // engine's expanded state counts again.
    fixture.peer.sendGroups({});
    ASSERT_TRUE(waitUntil([&] { return page->model().groups().isEmpty(); }));
    fixture.peer.sendGroups({ proxy(QStringLiteral("B"), true) });
    ASSERT_TRUE(waitUntil([&] { return !page->model().groups().isEmpty(); }));
    EXPECT_TRUE(page->model().group(QStringLiteral("proxy"))->isExpand);

    const qsizetype expands = fixture.peer.received(QStringLiteral("command.setGroupExpand")).size();
    // An unknown tag must send nothing. The URL test requested next gives the peer something to
    // wait for before the expand requests are counted again.
    page->model().toggleExpand(QStringLiteral("unknown"));
    // The section is looked up anew, since its group left the page and came back after the first
    // pointer was taken.
    click(child<QToolButton>(*page->section(QStringLiteral("proxy")), QStringLiteral("kelvra.groups.urlTest")));
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.urlTest")));
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.urlTest")).first().params.value(QStringLiteral("group")).toString(),
        QStringLiteral("proxy"));
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.setGroupExpand")).size(), expands);
}

TEST(GroupPage, LayoutsFollowTheSectionWidthAndDelaysTheirColours)
{
    // The expected counts fit one column per full 180 of width, and at least one: 359 gives 1, 360
    // gives 2, 719.9 is still short of a fourth, and 0 is raised to 1.
    const struct {
        double width;
        int columns;
    } grid[] = { { 359, 1 }, { 360, 2 }, { 540, 3 }, { 719.9, 3 }, { 0, 1 } };
    for (const auto& g : grid) {
        SCOPED_TRACE(g.width);
        EXPECT_EQ(GroupDelay::columnCount(g.width), g.columns);
    }
    // Five items fit in a width of 100, so twelve split into 5, 5 and 2. At 19 not even one would
    // fit at that spacing, and the result is a single row with all twelve.
    EXPECT_EQ(GroupDelay::rowSizes(12, 100), (QList<int> { 5, 5, 2 }));
    EXPECT_EQ(GroupDelay::rowSizes(12, 19), (QList<int> { 12 }));
    EXPECT_TRUE(GroupDelay::rowSizes(0, 300).isEmpty());

    // The values stand on both sides of each border: 799 and 800, 1499 and 1500. A delay of 0 has
    // a colour of its own and does not count as the fastest.
    const struct {
        quint16 delay;
        QColor color;
    } delays[] = { { 0, KelvraColors::signalInactive() }, { 799, KelvraColors::success() }, { 800, KelvraColors::warning() },
        { 1499, KelvraColors::warning() }, { 1500, KelvraColors::caution() } };
    for (const auto& d : delays) {
        SCOPED_TRACE(d.delay);
        EXPECT_EQ(GroupDelay::color(d.delay), d.color);
    }

    // The section itself, resized: its measured width drives both layouts.
    PageFixture fixture;
    fixture.environments.connectCommandClient();
    QList<ZovavuOutboundGroupItem> twelve;
    for (int index = 0; index < 12; ++index) {
        twelve.append(member(QStringLiteral("m%1").arg(index), quint16(index * 200)));
    }
    // An expanded section shows the grid and a collapsed one the bar, so it takes one of each to
    // check both layouts.
    fixture.peer.sendGroups({ engineGroup(QStringLiteral("wide"), QStringLiteral("m0"), twelve, true),
        engineGroup(QStringLiteral("bar"), QStringLiteral("m0"), twelve, false) });
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page, QSize(400, 700));
    ASSERT_TRUE(waitUntil([&] { return page->sections().size() == 2; }));
    GroupView* wide = page->section(QStringLiteral("wide"));
    GroupView* bar = page->section(QStringLiteral("bar"));
    // What the section's width has beyond its measured inner width. Adding it to a wanted inner
    // width gives the outer width to resize to.
    const int margins = wide->width() - int(wide->geometryWidth());
    for (const auto& g : grid) {
        // Skips only the zero entry, which is there for the plain function above.
        if (g.width < 100) {
            continue;
        }
        SCOPED_TRACE(g.width);
        // Widgets have whole-number widths, so 719.9 becomes 719, which still gives three columns.
        // The expected bar rows use the same cut value.
        wide->resize(int(g.width) + margins, wide->height());
        bar->resize(int(g.width) + margins, bar->height());
        EXPECT_EQ(wide->columnCount(), g.columns);
        EXPECT_EQ(bar->delayBar()->rowSizes(), GroupDelay::rowSizes(12, int(g.width)));
    }
    bar->resize(100 + margins, bar->height());
    EXPECT_EQ(bar->delayBar()->rowSizes(), (QList<int> { 5, 5, 2 }));
    bar->resize(19 + margins, bar->height());
    EXPECT_EQ(bar->delayBar()->rowSizes(), (QList<int> { 12 }));
}

TEST(GroupPage, ScreenshotModeShowsTheTwoSampleGroups)
{
    PageFixture fixture;
    // The switch is global and must be on while the page is built. It goes off again before the
    // first ASSERT, which could end the test early and leave it on for later tests. No client is
    // connected, so the groups cannot come from the peer.
    Variant::screenshotMode = true;
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page);
    Variant::screenshotMode = false;
    ASSERT_EQ(page->model().groups().size(), 2);
    EXPECT_FALSE(page->model().isLoading());
    EXPECT_EQ(page->model().groups()[0].tag, QStringLiteral("my_group"));
    EXPECT_EQ(page->model().groups()[1].items[2].tag, QStringLiteral("Hong Kong"));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.groups.scroll"));
}

TEST(GroupPage, AnEngineThatNeverAnswersBlocksNothingAndEndsInTheAlert)
{
    PageFixture fixture;
    GroupListView* page = openPage(fixture, { proxy(QStringLiteral("A")) });
    ASSERT_NE(page->section(QStringLiteral("proxy")), nullptr);
    // The peer still records the request but never answers it, so waiting for the request works
    // while its result stays open.
    fixture.peer.hang(QStringLiteral("command.urlTest"));
    click(child<QToolButton>(*page->section(QStringLiteral("proxy")), QStringLiteral("kelvra.groups.urlTest")));
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.urlTest")));

    // The page goes on meanwhile: another command is sent and answered.
    page->model().toggleExpand(QStringLiteral("proxy"));
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.setGroupExpand")));
    EXPECT_FALSE(page->model().alert().has_value());

    // The alert comes only once the unanswered request is given up, so this wait has its own limit
    // of 15 seconds.
    ASSERT_TRUE(waitUntil([&] { return page->model().alert().has_value(); }, 15s));
    EXPECT_TRUE(page->model().alert()->title.contains(QStringLiteral("run URL test")));
}
