// Pictures of the connections and groups pages in every state, in English, Arabic and
// Japanese, for a person to look at (test-output/engine/<state>-<language>.png), each checked
// for what its state must show.

#include "ApplicationLibrary/engine/ConnectionDetailsView.h"
#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "ApplicationLibrary/engine/GroupListView.h"
#include "ApplicationLibrary/engine/GroupListViewModel.h"
#include "ApplicationLibrary/engine/GroupItemView.h"
#include "ApplicationLibrary/engine/GroupView.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/foundation/RenderSupport.h"

#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Four connections that look different in the list: a plain one, one closed after 83.25 seconds,
// one through a chain of three outbounds and one over UDP. Every domain contains "example", which
// the search picture relies on, and the ids c2 and c3 are used to open the details.
QList<ZovavuConnection> sampleConnections()
{
    ZovavuConnection chained = engineConnection(QStringLiteral("c3"), QStringLiteral("cdn.video.example"));
    chained.chain = { QStringLiteral("proxy"), QStringLiteral("relay"), QStringLiteral("exit-de") };
    ZovavuConnection udp = engineConnection(QStringLiteral("c4"), QStringLiteral("time.example.net"));
    udp.network = QStringLiteral("udp");
    // Replaced by hand because engineConnection always appends :443.
    udp.displayDestination = QStringLiteral("time.example.net:123");
    return { engineConnection(QStringLiteral("c1")), closedConnection(QStringLiteral("c2"), 83'250), chained, udp };
}

// Both groups share the same members, but only the first starts expanded. Delays repeat after six
// members: the second has 0 and so counts as untested, and a seventh would get 86 again.
QList<ZovavuOutboundGroup> sampleGroups(int members)
{
    QList<ZovavuOutboundGroupItem> items;
    const quint16 delays[] = { 86, 0, 912, 1730, 240, 1210 };
    for (int index = 0; index < members; ++index) {
        items.append(member(QStringLiteral("de-frankfurt-%1").arg(index + 1), delays[index % 6]));
    }
    return { engineGroup(QStringLiteral("proxy"), QStringLiteral("de-frankfurt-1"), items, true),
        engineGroup(QStringLiteral("auto"), QStringLiteral("de-frankfurt-3"), items, false, true, QStringLiteral("urltest")) };
}

// Keeps the picture of the fixture's window as <state>-<language>.png and checks that the
// parts named are shown whole and drawn, and the texts shown.
QImage expectPicture(PageFixture& fixture, const QString& state, const QString& language, const QStringList& shows,
    const QStringList& texts = {})
{
    SCOPED_TRACE(state.toStdString());
    // Waits for the page to settle after the caller's last change, so the picture does not catch a
    // half-finished layout.
    EXPECT_TRUE(waitUntilIdle());
    const QImage picture = savePicture(fixture.window(), state, language);
    // The checks that follow use widget coordinates as picture coordinates, which holds only at
    // one pixel per unit. At a scale of 2, a window of 640 by 720 would give a picture of 1280 by
    // 1440 and fail here.
    EXPECT_EQ(picture.size(), fixture.window().size());
    expectShown(picture, fixture.window(), shows);
    expectTextsShown(fixture.window(), texts);
    return picture;
}

// Every row of the connection list is drawn in the picture.
void expectRowsDrawn(const QImage& picture, PageFixture& fixture, ConnectionListView& page)
{
    auto* list = page.findChild<QListView*>(QStringLiteral("kelvra.connections.list"));
    ASSERT_NE(list, nullptr);
    const QRect viewport = areaIn(fixture.window(), *list->viewport());
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        // visualRect counts from the viewport's corner, so the row is moved into window
        // coordinates and cut to the viewport. With the viewport at y 80, a row at y 120 is looked
        // for at y 200. A row scrolled wholly out of view leaves an empty area and fails. A list
        // without rows passes, so callers make sure of the rows first.
        const QRect area = list->visualRect(list->model()->index(row, 0)).translated(viewport.topLeft()).intersected(viewport);
        EXPECT_TRUE(!area.isEmpty() && isDrawn(picture, area)) << "row " << row;
    }
}

// Each card of the groups is shown and drawn in the picture, or lies below the fold.
void expectCardsDrawn(const QImage& picture, PageFixture& fixture, GroupListView& page, int cards)
{
    int drawn = 0;
    for (GroupView* section : page.sections()) {
        for (int index = 1; index <= cards; ++index) {
            QWidget* card = section->card(QStringLiteral("de-frankfurt-%1").arg(index));
            // Cards of a collapsed group are passed over. Cards that are merely scrolled away
            // still count as visible here and are ruled out below, when their area does not meet
            // the picture.
            if (!card || !card->isVisibleTo(&fixture.window())) {
                continue;
            }
            const QRect area = areaIn(fixture.window(), *card).intersected(picture.rect());
            if (!area.isEmpty()) {
                EXPECT_TRUE(isDrawn(picture, area)) << section->tag().toStdString() << " " << index;
                ++drawn;
            }
        }
    }
    // Without this count the check would pass when every card had been skipped.
    EXPECT_GT(drawn, 0) << "no card in the picture";
}

// Takes one page through loading, empty, filled, searched and detail states. The order matters,
// because each state is reached from the one before it.
void connectionPictures(const QString& language)
{
    {
        PageFixture fixture;
        // Handed over to the window by host(), so it is not deleted here and stays valid as long
        // as the fixture.
        auto* page = new ConnectionListView(fixture.environments);
        fixture.host(page);
        const QString toolbar = QStringLiteral("kelvra.connections.toolbar");
        // Must come before the first report, which ends the loading state for good in this run.
        expectPicture(fixture, QStringLiteral("connections-loading"), language, { toolbar, QStringLiteral("kelvra.connections.loading") });
        fixture.peer.sendConnections({ true, {}, {} });
        // The report reaches the model through the event loop, so the state is awaited, not read
        // straight after sending.
        ASSERT_TRUE(waitUntil([&] { return !page->model().isLoading(); }));
        expectPicture(fixture, QStringLiteral("connections-empty"), language, { toolbar, QStringLiteral("kelvra.connections.empty") });
        fixture.peer.sendConnections({ true, sampleConnections(), {} });
        ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 4; }));
        expectRowsDrawn(expectPicture(fixture, QStringLiteral("connections-rows"), language, { toolbar, QStringLiteral("kelvra.connections.list") }),
            fixture, *page);
        page->model().toggleSearch();
        page->model().setSearchText(QStringLiteral("example"));
        // Keeps the row check from passing on an empty list.
        ASSERT_GT(page->listModel().rowCount(), 0);
        expectRowsDrawn(expectPicture(fixture, QStringLiteral("connections-search"), language,
                            { QStringLiteral("kelvra.connections.search"), QStringLiteral("kelvra.connections.list") },
                            { QStringLiteral("example") }),
            fixture, *page);

        // The search is still active, so the row number is looked up in the filtered list. Both c3
        // and c2 contain "example" and are therefore still found.
        page->openDetails(page->listModel().rowOf(QStringLiteral("c3")));
        expectPicture(fixture, QStringLiteral("details-active"), language, { QStringLiteral("kelvra.connection.metadata") },
            { QStringLiteral("cdn.video.example"), QStringLiteral("exit-de") });
        // Back to the list first; otherwise the second details page would be opened on top of the
        // first.
        fixture.stack().pop();
        page->openDetails(page->listModel().rowOf(QStringLiteral("c2")));
        expectPicture(fixture, QStringLiteral("details-closed"), language, { QStringLiteral("kelvra.connection.metadata") },
            { QStringLiteral("api.example.org") });
    }
}

// Follows the groups page from loading to a refused selection. The later steps depend on the
// earlier ones: the alert needs the proxy group expanded again after the collapsed picture.
void groupPictures(const QString& language)
{
    PageFixture fixture;
    // Connected before the page is created; connectionPictures makes no such call.
    fixture.environments.connectCommandClient();
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page, QSize(330, 640));
    expectPicture(fixture, QStringLiteral("groups-loading"), language, { QStringLiteral("kelvra.groups.loading") });
    fixture.peer.sendGroups({});
    ASSERT_TRUE(waitUntil([&] { return !page->model().isLoading(); }));
    expectPicture(fixture, QStringLiteral("groups-empty"), language, { QStringLiteral("kelvra.groups.empty") });
    fixture.peer.sendGroups(sampleGroups(6));
    ASSERT_TRUE(waitUntil([&] { return page->sections().size() == 2; }));
    // The widths are those at which one, two and three columns are expected. The names only label
    // the pictures: the loop checks that cards are drawn, not how many stand side by side.
    const struct {
        const char* name;
        QSize size;
    } widths[] = { { "groups-1-column", QSize(330, 640) }, { "groups-2-columns", QSize(480, 640) }, { "groups-3-columns", QSize(640, 640) } };
    const QStringList sections { QStringLiteral("kelvra.groups.header"), QStringLiteral("kelvra.groups.grid") };
    for (const auto& w : widths) {
        fixture.window().resize(w.size);
        expectCardsDrawn(expectPicture(fixture, QString::fromLatin1(w.name), language, sections,
                             { QStringLiteral("proxy"), QStringLiteral("auto") }),
            fixture, *page, 6);
    }
    // proxy starts expanded and auto collapsed, so this one call leaves both closed and only the
    // headers are expected in the picture.
    page->model().toggleExpand(QStringLiteral("proxy"));
    expectPicture(fixture, QStringLiteral("groups-collapsed"), language, { QStringLiteral("kelvra.groups.header") },
        { QStringLiteral("proxy"), QStringLiteral("auto") });
    // The grid is hidden, not destroyed, when a group collapses; the lookup is used without a null
    // check and depends on that.
    EXPECT_FALSE(page->section(QStringLiteral("proxy"))->findChild<QWidget*>(QStringLiteral("kelvra.groups.grid"))->isVisible());

    // The failure has to be set up before the tap that triggers the command. de-frankfurt-1 is the
    // selected member, so tapping de-frankfurt-2 asks for a real change.
    fixture.peer.fail(QStringLiteral("command.selectOutbound"), DomainError(QStringLiteral("Engine"), 3, QStringLiteral("outbound not found: de-frankfurt-2")));
    page->model().toggleExpand(QStringLiteral("proxy"));
    page->section(QStringLiteral("proxy"))->tapCard(QStringLiteral("de-frankfurt-2"));
    // The alert appears only once the peer's refusal has come back, as a message box below the
    // page's window.
    ASSERT_TRUE(waitUntil([&] { return page->window()->findChild<QMessageBox*>() != nullptr; }));
    QMessageBox* box = page->window()->findChild<QMessageBox*>();
    QApplication::processEvents();
    // The message box is a window of its own and is missing from a grab of the page's window, so
    // it is grabbed separately and painted in.
    const QImage under = fixture.window().grab().toImage();
    QImage picture = under.copy();
    QPainter painter(&picture);
    const QPixmap alert = box->grab();
    // Centred across, with a third of the spare height above it. In a window of 640 by 640, an
    // alert of 300 by 160 lands at (170, 160).
    painter.drawPixmap((picture.width() - alert.width()) / 2, (picture.height() - alert.height()) / 3, alert);
    // Painting has to be finished before the image is stored and examined.
    painter.end();
    keepPicture(picture, QStringLiteral("engine"), QStringLiteral("groups-alert-") + language);
    // The engine's message may stand in either text of the box; what counts is that it reaches the
    // user.
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("outbound not found: de-frankfurt-2"))
        || box->text().contains(QStringLiteral("outbound not found: de-frankfurt-2")));
    // Repeats the position used for painting, so the two must be changed together.
    EXPECT_TRUE(isDrawn(picture, QRect((picture.width() - alert.width()) / 2, (picture.height() - alert.height()) / 3, alert.width(), alert.height())));
}

class EnginePictures : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(EnginePictures, Connections)
{
    // Comes before any widget is made, because host() reads the layout direction then and Arabic
    // runs from right to left.
    useSystemLanguage(QString::fromLatin1(GetParam()));
    connectionPictures(QString::fromLatin1(GetParam()));
}

TEST_P(EnginePictures, Groups)
{
    useSystemLanguage(QString::fromLatin1(GetParam()));
    groupPictures(QString::fromLatin1(GetParam()));
}

// Each language runs both tests, six in all, and its code also ends the picture's file name, so
// the languages do not overwrite one another.
INSTANTIATE_TEST_SUITE_P(Languages, EnginePictures, ::testing::Values("en", "ar", "ja"));
