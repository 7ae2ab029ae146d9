// Pictures of the connections and groups pages in every state, in English, Arabic and
// Japanese, for a person to look at: test-output/engine/<state>-<language>.png.

#include "ApplicationLibrary/engine/ConnectionDetailsView.h"
#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "ApplicationLibrary/engine/GroupListView.h"
#include "ApplicationLibrary/engine/GroupListViewModel.h"
#include "ApplicationLibrary/engine/GroupView.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"

#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

QList<ZovavuConnection> sampleConnections()
{
    ZovavuConnection chained = engineConnection(QStringLiteral("c3"), QStringLiteral("cdn.video.example"));
    chained.chain = { QStringLiteral("proxy"), QStringLiteral("relay"), QStringLiteral("exit-de") };
    ZovavuConnection udp = engineConnection(QStringLiteral("c4"), QStringLiteral("time.example.net"));
    udp.network = QStringLiteral("udp");
    udp.displayDestination = QStringLiteral("time.example.net:123");
    return { engineConnection(QStringLiteral("c1")), closedConnection(QStringLiteral("c2"), 83'250), chained, udp };
}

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

void connectionPictures(const QString& language)
{
    {
        PageFixture fixture;
        auto* page = new ConnectionListView(fixture.environments);
        fixture.host(page);
        savePicture(fixture.window(), QStringLiteral("connections-loading"), language);
        fixture.peer.sendConnections({ true, {}, {} });
        ASSERT_TRUE(waitUntil([&] { return !page->model().isLoading(); }));
        savePicture(fixture.window(), QStringLiteral("connections-empty"), language);
        fixture.peer.sendConnections({ true, sampleConnections(), {} });
        ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 4; }));
        savePicture(fixture.window(), QStringLiteral("connections-rows"), language);
        page->model().toggleSearch();
        page->model().setSearchText(QStringLiteral("example"));
        savePicture(fixture.window(), QStringLiteral("connections-search"), language);

        page->openDetails(page->listModel().rowOf(QStringLiteral("c3")));
        savePicture(fixture.window(), QStringLiteral("details-active"), language);
        fixture.stack().pop();
        page->openDetails(page->listModel().rowOf(QStringLiteral("c2")));
        savePicture(fixture.window(), QStringLiteral("details-closed"), language);
    }
}

void groupPictures(const QString& language)
{
    PageFixture fixture;
    fixture.environments.connectCommandClient();
    auto* page = new GroupListView(fixture.environments);
    fixture.host(page, QSize(330, 640));
    savePicture(fixture.window(), QStringLiteral("groups-loading"), language);
    fixture.peer.sendGroups({});
    ASSERT_TRUE(waitUntil([&] { return !page->model().isLoading(); }));
    savePicture(fixture.window(), QStringLiteral("groups-empty"), language);
    fixture.peer.sendGroups(sampleGroups(6));
    ASSERT_TRUE(waitUntil([&] { return page->sections().size() == 2; }));
    const struct {
        const char* name;
        QSize size;
    } widths[] = { { "groups-1-column", QSize(330, 640) }, { "groups-2-columns", QSize(480, 640) }, { "groups-3-columns", QSize(640, 640) } };
    for (const auto& w : widths) {
        fixture.window().resize(w.size);
        savePicture(fixture.window(), QString::fromLatin1(w.name), language);
    }
    page->model().toggleExpand(QStringLiteral("proxy"));
    savePicture(fixture.window(), QStringLiteral("groups-collapsed"), language);

    fixture.peer.fail(QStringLiteral("command.selectOutbound"), DomainError(QStringLiteral("Engine"), 3, QStringLiteral("outbound not found: de-frankfurt-2")));
    page->model().toggleExpand(QStringLiteral("proxy"));
    page->section(QStringLiteral("proxy"))->tapCard(QStringLiteral("de-frankfurt-2"));
    ASSERT_TRUE(waitUntil([&] { return page->window()->findChild<QMessageBox*>() != nullptr; }));
    QMessageBox* box = page->window()->findChild<QMessageBox*>();
    QApplication::processEvents();
    const QImage under = fixture.window().grab().toImage();
    QImage picture = under.copy();
    QPainter painter(&picture);
    const QPixmap alert = box->grab();
    painter.drawPixmap((picture.width() - alert.width()) / 2, (picture.height() - alert.height()) / 3, alert);
    painter.end();
    picture.save(outputDirectory(QStringLiteral("engine")) + QStringLiteral("/groups-alert-") + language + QStringLiteral(".png"));
}

class EnginePictures : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(EnginePictures, Connections)
{
    useSystemLanguage(QString::fromLatin1(GetParam()));
    connectionPictures(QString::fromLatin1(GetParam()));
}

TEST_P(EnginePictures, Groups)
{
    useSystemLanguage(QString::fromLatin1(GetParam()));
    groupPictures(QString::fromLatin1(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, EnginePictures, ::testing::Values("en", "ar", "ja"));
