// The connections page against the scripted command-channel peer: what it shows from the
// engine's reports, the search that outlives the page, the filter and sort it sends, the
// engine commands of its menu and its cards, the rows' columns and the details page.

#include "ApplicationLibrary/engine/ConnectionDetailsView.h"
#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "ApplicationLibrary/engine/ConnectionRowTexts.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {


// The page shows its loading, list and empty states in one stacked widget, and the object name of
// the current one tells which is up. Without a stack the name is empty, which matches none of
// them.
QString shownName(ConnectionListView& page)
{
    QStackedWidget* stack = page.findChild<QStackedWidget*>();
    return stack ? stack->currentWidget()->objectName() : QString();
}

// ASSERT macros work only in functions that return void, so a missing action is recorded with
// EXPECT and a null pointer goes back to the caller.
QAction* action(QWidget& page, const QString& name)
{
    QAction* found = page.findChild<QAction*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// The search starts at the window, because a message box need not be a child of the page. Hidden
// boxes do not count, as one that was dismissed may still exist.
int messageBoxes(QWidget& page)
{
    int open = 0;
    for (QMessageBox* box : page.window()->findChildren<QMessageBox*>()) {
        open += box->isVisible() ? 1 : 0;
    }
    return open;
}

// Rejects the open boxes the way a user closing them would. The events are then processed, so that
// what follows from the closing has happened when this returns and the alert can be checked at
// once.
void dismissAlerts(QWidget& page)
{
    for (QMessageBox* box : page.window()->findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            box->reject();
        }
    }
    QApplication::processEvents();
}

} // namespace

// Follows the page through its three states. Which one is shown depends on the connections
// reported, not on how many the search leaves.
TEST(ConnectionPage, LoadingThenRowsThenEmptyAndASearchThatMatchesNothing)
{
    PageFixture fixture;
    auto* page = new ConnectionListView(fixture.environments);
    fixture.host(page);
    // The checks of the loading state are sound only while no report has been sent; the
    // subscription alone must not end it.
    ASSERT_TRUE(fixture.peer.waitForSubscribers(1));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.connections.loading"));
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("kelvra.connections.loading"))->text(), QStringLiteral("Loading..."));
    // The page asks for connections and for nothing else on its subscription.
    EXPECT_EQ(fixture.peer.subscriptions().first().commands, QStringList { QStringLiteral("connections") });
    EXPECT_EQ(fixture.peer.subscriptions().first().logMaxLines, 3000);

    fixture.peer.sendConnections({ true, { engineConnection(QStringLiteral("a")), closedConnection(QStringLiteral("b"), 1500) }, {} });
    // Reports arrive through the event loop, so the test waits for the rows. The closed connection
    // counts as a row like the open one.
    ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 2; }));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.connections.list"));

    // The list stays up with no rows in it: a search without a match is not the same as an engine
    // without connections.
    page->model().setSearchText(QStringLiteral("nothing.example"));
    EXPECT_EQ(page->listModel().rowCount(), 0);
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.connections.list"));

    // An empty report does switch to the empty state, even though the search text is still set.
    fixture.peer.sendConnections({ true, {}, {} });
    ASSERT_TRUE(waitUntil([&] { return page->model().connections().isEmpty(); }));
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.connections.empty"));
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("kelvra.connections.empty"))->text(), QStringLiteral("Empty connections"));
    // Clearing the search must not bring back the list, since there is still nothing to show.
    page->model().setSearchText(QString());
    EXPECT_EQ(shownName(*page), QStringLiteral("kelvra.connections.empty"));
}

TEST(ConnectionPage, TheSearchTextOutlivesThePageAndTheSearchButtonTogglesTheField)
{
    PageFixture fixture;
    // The report is sent before a page exists. Both pages built below still receive it, each on
    // its own subscription.
    fixture.peer.sendConnections({ true, { engineConnection(QStringLiteral("g"), QStringLiteral("google.com")),
                                         engineConnection(QStringLiteral("o"), QStringLiteral("other.example")) }, {} });
    {
        auto* page = new ConnectionListView(fixture.environments);
        fixture.host(page);
        auto* field = child<QLineEdit>(*page, QStringLiteral("kelvra.connections.search"));
        EXPECT_FALSE(field->isVisible());
        click(child<QToolButton>(*page, QStringLiteral("kelvra.connections.searchButton")));
        EXPECT_TRUE(field->isVisible());
        // The keys are typed into the field itself, which covers the way from the field through
        // the model to the list's rows. Only google.com matches.
        QTest::keyClicks(field, QStringLiteral("google"));
        ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 1; }));
        page->hide();
    }
    // The text is held by the shared environments and not by the page, which is why a new page can
    // start from it.
    EXPECT_EQ(fixture.environments.connectionSearchText(), QStringLiteral("google"));

    // The page built anew opens its field with the text and filters by it.
    auto* again = new ConnectionListView(fixture.environments);
    fixture.host(again);
    auto* field = child<QLineEdit>(*again, QStringLiteral("kelvra.connections.search"));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("google"));
    // The model has both connections while the list shows one: the restored text filters the rows
    // and leaves the report whole.
    ASSERT_TRUE(waitUntil([&] { return again->model().connections().size() == 2; }));
    EXPECT_EQ(again->listModel().rowCount(), 1);

    // Twice "Search": the field goes and the whole list is back.
    click(child<QToolButton>(*again, QStringLiteral("kelvra.connections.searchButton")));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(again->listModel().rowCount(), 2);
    // The cleared text has to reach the environments too, or the next page would open with the old
    // search.
    again->hide();
    EXPECT_TRUE(fixture.environments.connectionSearchText().isEmpty());
}

TEST(ConnectionPage, TheStoredFilterIsSentOnceAndPickingTheCurrentOptionSendsNothing)
{
    // This is stored before the page is built, as the page reads it on its own soon after being
    // shown.
    SharedPreferences::connectionStateFilter.set(2);
    PageFixture fixture;
    auto* page = new ConnectionListView(fixture.environments);
    fixture.host(page);
    const QString subscribe = QStringLiteral("command.subscribe");
    // The filter travels as its stored number: 1 for active, 2 for closed.
    const auto filterOf = [](const ScriptedCommandPeer::Received& request) {
        return request.params.value(QStringLiteral("connectionStateFilter")).toInt();
    };
    // The page may subscribe with the default before the stored filter is read, or read it
    // first: either way the stored filter goes out once, last.
    ASSERT_TRUE(waitUntil([&] {
        // The condition looks at the last request, because an earlier one may still carry the
        // default filter.
        const QList<ScriptedCommandPeer::Received> sent = fixture.peer.received(subscribe);
        return !sent.isEmpty() && filterOf(sent.last()) == 2;
    }));
    // The list is copied here, and its size is the point from which later requests are counted.
    const QList<ScriptedCommandPeer::Received> subscriptions = fixture.peer.received(subscribe);
    // One subscription means that the filter was read first, and two that the default went out
    // before it. A third would mean that the stored filter was sent more than once.
    ASSERT_LE(subscriptions.size(), 2);
    if (subscriptions.size() == 2) {
        EXPECT_EQ(filterOf(subscriptions[0]), 1);
    }
    EXPECT_EQ(subscriptions.last().params.value(QStringLiteral("connectionSort")).toInt(), 0);

    // Picking the current filter sends nothing: the next subscription is the new sort's.
    action(*page, QStringLiteral("kelvra.connections.state.2"))->trigger();
    // The sort really changes, so this request is certain to come and marks the end of the wait.
    // Without it there would be no telling a request that is never sent from one that is late.
    action(*page, QStringLiteral("kelvra.connections.sort.1"))->trigger();
    ASSERT_TRUE(fixture.peer.waitForRequest(subscribe, subscriptions.size() + 1));
    // This is the first request after the copied ones. Had the pick of the current filter sent
    // something, it would stand here with the old sort 0, and the next check would fail.
    const ScriptedCommandPeer::Received next = fixture.peer.received(subscribe).at(subscriptions.size());
    EXPECT_EQ(next.params.value(QStringLiteral("connectionSort")).toInt(), 1);
    // A new sort must carry the chosen filter along, as each subscription states both.
    EXPECT_EQ(filterOf(next), 2);
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::connectionSort.get() == 1; }));
    EXPECT_TRUE(action(*page, QStringLiteral("kelvra.connections.sort.1"))->isChecked());
    EXPECT_TRUE(action(*page, QStringLiteral("kelvra.connections.state.2"))->isChecked());
}

// Covers the two ways to close connections, the page's menu for all of them and a row's own menu
// for one, each with a success and a refusal.
TEST(ConnectionPage, CloseAllAndCloseSendTheirCommandsAndARefusalIsOneAlertPerPress)
{
    PageFixture fixture;
    fixture.peer.sendConnections({ true, { engineConnection(QStringLiteral("open-1")), closedConnection(QStringLiteral("done-1"), 10) }, {} });
    auto* page = new ConnectionListView(fixture.environments);
    fixture.host(page);
    ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 2; }));

    action(*page, QStringLiteral("kelvra.connections.closeAll"))->trigger();
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.closeConnections")));
    // An alert would come only with the answer, so the test lets everything pending finish before
    // it checks that there is none.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(messageBoxes(*page), 0);

    // From here on the peer refuses this command each time, so both presses below meet the same
    // error.
    fixture.peer.fail(QStringLiteral("command.closeConnections"), DomainError(QStringLiteral("Engine"), 1, QStringLiteral("refused")));
    // The second press brings an error equal to the first. It still has to open a box of its own,
    // which a check for a changed alert would miss, so dismissing the box must clear the alert in
    // between.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        action(*page, QStringLiteral("kelvra.connections.closeAll"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->model().alert().has_value(); }));
        EXPECT_EQ(messageBoxes(*page), 1);
        EXPECT_TRUE(page->model().alert()->message.contains(QStringLiteral("refused")));
        dismissAlerts(*page);
        EXPECT_FALSE(page->model().alert().has_value());
    }
    // One request succeeded and two were refused, so there was no repeat behind the user's back.
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.closeConnections")).size(), 3);

    // "Close" only for the active connection, and it names it.
    const int active = page->listModel().rowOf(QStringLiteral("open-1"));
    const int closed = page->listModel().rowOf(QStringLiteral("done-1"));
    // A closed connection has nothing left to close, so its menu has no actions.
    EXPECT_TRUE(page->contextMenu(closed)->actions().isEmpty());
    QMenu* menu = page->contextMenu(active);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Close"));
    menu->actions().first()->trigger();
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.closeConnection")));
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.closeConnection")).first().params.value(QStringLiteral("id")).toString(),
        QStringLiteral("open-1"));

    fixture.peer.fail(QStringLiteral("command.closeConnection"), DomainError(QStringLiteral("Engine"), 2, QStringLiteral("no such connection")));
    page->contextMenu(active)->actions().first()->trigger();
    // A refusal for a single row is reported through the row actions, not through the page's model
    // as the one for all connections is.
    ASSERT_TRUE(waitUntil([&] { return page->rowActions().alert().has_value(); }));
    EXPECT_EQ(messageBoxes(*page), 1);
}

// The same columns hold different things by state. An active connection shows its speeds in A and
// its totals in B; a closed one has no speed, so its totals move to A, and B shows when it began
// and how long it lasted.
TEST(ConnectionPage, RowColumnsForActiveAndClosedConnections)
{
    // The state texts are translated, so the language is fixed before any of them is made.
    useSystemLanguage(QStringLiteral("en"));
    const Connection active = Connection::from(engineConnection(QStringLiteral("a")));
    const ConnectionRowTexts open = ConnectionRowTexts::of(active);
    EXPECT_EQ(open.headline, QStringLiteral("TCP www.example.com:443"));
    EXPECT_EQ(open.state, QStringLiteral("Active"));
    EXPECT_TRUE(open.active);
    // The expected text is built with the real formatter, so this checks the arrow, the unit of
    // time and the choice of value. How numbers are written is left to the formatter's own tests.
    EXPECT_EQ(open.columnA1, QStringLiteral("\u2191 ") + ZovavuFormatBytes(2'048) + QStringLiteral("/s"));
    EXPECT_EQ(open.columnA2, QStringLiteral("\u2193 ") + ZovavuFormatBytes(153'600) + QStringLiteral("/s"));
    EXPECT_EQ(open.columnB1, ZovavuFormatBytes(48'000));
    EXPECT_EQ(open.columnB2, ZovavuFormatBytes(5'300'000));
    EXPECT_EQ(open.columnC1, QStringLiteral("tun/tun-in"));

    const Connection done = Connection::from(closedConnection(QStringLiteral("b"), 0));
    const ConnectionRowTexts closed = ConnectionRowTexts::of(done);
    EXPECT_EQ(closed.state, QStringLiteral("Closed"));
    EXPECT_FALSE(closed.active);
    EXPECT_EQ(closed.columnA1, QStringLiteral("\u2191 ") + ZovavuFormatBytes(48'000));
    EXPECT_EQ(closed.columnA2, QStringLiteral("\u2193 ") + ZovavuFormatBytes(5'300'000));
    // The start is shown in local time, so the expected text is converted too and the test holds
    // in any time zone.
    EXPECT_EQ(closed.columnB1, done.createdAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    // The connection was closed at the moment it began, and a duration of zero still gives a text,
    // 0ms, rather than an empty column.
    EXPECT_EQ(closed.columnB2, ZovavuFormatDuration(0));

    // An active row shows only the first entry of the chain, a closed one the whole chain in
    // reverse: a, b, c gives "a" and then "c/b/a". With one entry both are the same, and with none
    // both are empty.
    const struct {
        const char* name;
        QStringList chain;
        QString active;
        QString closed;
    } chains[] = {
        { "none", {}, QString(), QString() },
        { "one", { QStringLiteral("proxy") }, QStringLiteral("proxy"), QStringLiteral("proxy") },
        { "three", { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, QStringLiteral("a"), QStringLiteral("c/b/a") },
    };
    for (const auto& c : chains) {
        SCOPED_TRACE(c.name);
        Connection withChain = active;
        withChain.chain = c.chain;
        EXPECT_EQ(ConnectionRowTexts::of(withChain).columnC2, c.active);
        // Setting the closing time is all it takes to make the connection count as closed.
        withChain.closedAt = withChain.createdAt;
        EXPECT_EQ(ConnectionRowTexts::of(withChain).columnC2, c.closed);
    }
}

// The rows are built by static functions from a connection alone, so most of this runs without a
// page. The end checks that a click on a card leads to the details page.
TEST(ConnectionPage, DetailsRowsPresentOrAbsentAndAClickOpensThem)
{
    using Rows = QList<ConnectionDetailsView::Row>;
    // A row is a pair of title and value. Comparing the titles as one list checks presence and
    // order together.
    const auto titles = [](const Rows& rows) {
        QStringList list;
        for (const auto& row : rows) {
            list.append(row.first);
        }
        return list;
    };
    Connection connection = Connection::from(engineConnection(QStringLiteral("a")));
    EXPECT_EQ(titles(ConnectionDetailsView::summaryRows(connection)),
        (QStringList { "State", "Created At", "Uplink", "Downlink" }));
    EXPECT_EQ(ConnectionDetailsView::summaryRows(connection).first().second, QStringLiteral("Active"));
    // A closing time changes the state's text and adds the "Closed At" row after "Created At", not
    // at the end.
    connection.closedAt = connection.createdAt.addSecs(3);
    const Rows closedRows = ConnectionDetailsView::summaryRows(connection);
    EXPECT_EQ(titles(closedRows), (QStringList { "State", "Created At", "Closed At", "Uplink", "Downlink" }));
    EXPECT_EQ(closedRows.first().second, QStringLiteral("Closed"));

    // Everything that may be absent is emptied. Domain, protocol, user, from outbound and rule
    // lose their rows, while the inbound keeps its row with an empty value.
    connection.protocolName.clear();
    connection.user.clear();
    connection.fromOutbound.clear();
    connection.rule.clear();
    connection.domain.clear();
    connection.inbound.clear();
    // A chain of one entry gets no "Chain" row; it takes the three entries set further down to
    // bring it up.
    connection.chain = { QStringLiteral("a") };
    EXPECT_EQ(titles(ConnectionDetailsView::metadataRows(connection)),
        (QStringList { "Inbound", "Inbound Type", "IP Version", "Network", "Source", "Destination", "Outbound", "Outbound Type" }));
    connection.domain = QStringLiteral("d.example");
    connection.protocolName = QStringLiteral("tls");
    connection.user = QStringLiteral("u");
    connection.fromOutbound = QStringLiteral("f");
    connection.rule = QStringLiteral("r");
    connection.chain = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    connection.ipVersion = 6;
    const Rows full = ConnectionDetailsView::metadataRows(connection);
    EXPECT_EQ(titles(full),
        (QStringList { "Inbound", "Inbound Type", "IP Version", "Network", "Source", "Destination", "Domain", "Protocol", "User",
            "From Outbound", "Match Rule", "Outbound", "Outbound Type", "Chain" }));
    EXPECT_EQ(full[2].second, QStringLiteral("6"));
    EXPECT_EQ(full[3].second, QStringLiteral("TCP"));
    EXPECT_EQ(full.last().second, QStringLiteral("c/b/a"));
    // The inbound was cleared above and not set again, so the first row has its title and no
    // value.
    EXPECT_TRUE(full[0].second.isEmpty());

    PageFixture fixture;
    fixture.peer.sendConnections({ true, { engineConnection(QStringLiteral("open-1")) }, {} });
    auto* page = new ConnectionListView(fixture.environments);
    fixture.host(page);
    ASSERT_TRUE(waitUntil([&] { return page->listModel().rowCount() == 1; }));
    // An item view takes its mouse events on the viewport, and visualRect() is in the viewport's
    // coordinates, so the click goes there. The row must exist before it can be aimed at, hence
    // the wait above.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(page->listModel().index(0)).center());
    // The page is pushed while the click is handled, so no wait is needed. The check stops the
    // test before the current page is used.
    ASSERT_EQ(fixture.stack().depth(), 1);
    auto* details = qobject_cast<ConnectionDetailsView*>(fixture.stack().currentPage());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->connection().id, QStringLiteral("open-1"));
    EXPECT_EQ(fixture.stack().currentTitle(), QStringLiteral("Connection"));
}
