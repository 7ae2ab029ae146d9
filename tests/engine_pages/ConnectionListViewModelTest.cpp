// The connections page's model: its first state, the stored filter and sort (read, mapped
// and written back), the search, the engine's reports, screenshot mode, and the diffing
// list model that keeps a view's place while reports stream in.

#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Reduces connections to their ids in order, so one comparison covers both which are there and how
// they are sorted.
QStringList ids(const QList<Connection>& connections)
{
    QStringList list;
    for (const Connection& connection : connections) {
        list.append(connection.id);
    }
    return list;
}

} // namespace

// Before connect() nothing has been read from the preferences, so these are the model's own
// starting values.
TEST(ConnectionListViewModel, StartsLoadingWithNothingAndTheClientsFirstChoices)
{
    ConnectionListViewModel model;
    EXPECT_TRUE(model.isLoading());
    EXPECT_TRUE(model.connections().isEmpty());
    EXPECT_TRUE(model.filteredConnections().isEmpty());
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.connectionStateFilter(), ConnectionStateFilter::active);
    EXPECT_EQ(model.connectionSort(), ConnectionSort::byDate);
    EXPECT_FALSE(model.alert().has_value());
}

TEST(ConnectionListViewModel, StoredChoicesOutsideTheRangeLoadAsTheDefaultsAndAreWrittenBack)
{
    // Both preferences hold the choice as a number from 0 to 2, so 7 and 5 match nothing. They
    // have to be stored before connect(), which starts the reading.
    SharedPreferences::connectionStateFilter.set(7);
    SharedPreferences::connectionSort.set(5);
    ConnectionListViewModel model;
    // The spy is attached before connect(), so it would also count a change signalled during that
    // call.
    QSignalSpy filterChanges(&model, &ConnectionListViewModel::connectionStateFilterChanged);
    model.connect();
    // The choices are read and written back in the background, so the test waits for the corrected
    // numbers: 1 for active and 0 for by date.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::connectionStateFilter.get() == 1 && SharedPreferences::connectionSort.get() == 0; }));
    EXPECT_EQ(model.connectionStateFilter(), ConnectionStateFilter::active);
    EXPECT_EQ(model.connectionSort(), ConnectionSort::byDate);
    // The same values as before: nothing for the page to send.
    EXPECT_EQ(filterChanges.count(), 0);

    // The defaults do not share a number: out of range, the filter falls back to active, which is
    // 1, and the sort to by date, which is 0. The row with -1 covers the range's lower side.
    const struct {
        qint64 stored;
        ConnectionStateFilter filter;
        ConnectionSort sort;
    } mapping[] = {
        { 0, ConnectionStateFilter::all, ConnectionSort::byDate },
        { 1, ConnectionStateFilter::active, ConnectionSort::byTraffic },
        { 2, ConnectionStateFilter::closed, ConnectionSort::byTrafficTotal },
        { -1, ConnectionStateFilter::active, ConnectionSort::byDate },
    };
    for (const auto& m : mapping) {
        SCOPED_TRACE(m.stored);
        EXPECT_EQ(ConnectionListViewModel::stateFilterFromStored(m.stored), m.filter);
        EXPECT_EQ(ConnectionListViewModel::sortFromStored(m.stored), m.sort);
    }
}

// The setters do not wait for their writes. The writes of one preference must therefore land in
// the order of the calls, or the first choice would come back at the next start.
TEST(ConnectionListViewModel, TwoQuickSortChangesLeaveTheSecondStored)
{
    ConnectionListViewModel model;
    model.setConnectionSort(ConnectionSort::byTraffic);
    model.setConnectionSort(ConnectionSort::byTrafficTotal);
    model.setConnectionStateFilter(ConnectionStateFilter::closed);
    model.setConnectionStateFilter(ConnectionStateFilter::all);
    // The expected numbers are 2 for the total traffic and 0 for all, the second choice of each
    // pair.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::connectionSort.get() == 2 && SharedPreferences::connectionStateFilter.get() == 0; }));
    // Nothing later overwrites them.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(SharedPreferences::connectionSort.get(), 2);
    EXPECT_EQ(SharedPreferences::connectionStateFilter.get(), 0);
}

TEST(ConnectionListViewModel, SearchFiltersWithoutReorderingAndToggleSearchClearsIt)
{
    ConnectionListViewModel model;
    // The order a, b, c comes from the report. The search may only leave entries out, so "video"
    // gives a and c in that same order.
    model.setConnections(QList<ZovavuConnection> { engineConnection(QStringLiteral("a"), QStringLiteral("video.example")),
        engineConnection(QStringLiteral("b"), QStringLiteral("mail.example")),
        engineConnection(QStringLiteral("c"), QStringLiteral("video.cdn.example")) });
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(model.filteredConnections()), (QStringList { "a", "b", "c" }));

    model.setSearchText(QStringLiteral("video"));
    EXPECT_EQ(ids(model.filteredConnections()), (QStringList { "a", "c" }));
    // A single space is searched for as it stands and is not trimmed to an empty search. No
    // connection here contains one, so nothing is left.
    model.setSearchText(QStringLiteral(" "));
    EXPECT_TRUE(model.filteredConnections().isEmpty());
    model.setSearchText(QString());
    EXPECT_EQ(model.filteredConnections().size(), 3);

    // The first call opens the search and the second closes it. Closing also clears the text,
    // because a hidden field would otherwise go on filtering the list.
    model.toggleSearch();
    model.setSearchText(QStringLiteral("mail"));
    EXPECT_TRUE(model.isSearching());
    model.toggleSearch();
    EXPECT_FALSE(model.isSearching());
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_EQ(model.filteredConnections().size(), 3);
}

TEST(ConnectionListViewModel, ReportsAbsentOrOfDnsOnly)
{
    ConnectionListViewModel model;
    // An empty optional means that there is no report, which differs from a report without
    // connections: the model goes on loading.
    model.setConnections(std::nullopt);
    EXPECT_TRUE(model.isLoading());
    // Connections with the outbound type dns are left out of the list, but the report that carries
    // them still ends the loading.
    ZovavuConnection dns = engineConnection(QStringLiteral("d"));
    dns.outboundType = QStringLiteral("dns");
    model.setConnections(QList<ZovavuConnection> { dns });
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.connections().isEmpty());

    model.setConnections(QList<ZovavuConnection> { engineConnection(QStringLiteral("a")) });
    // A missing report after a real one does not clear the list; the last known connections stay.
    model.setConnections(std::nullopt);
    EXPECT_EQ(model.connections().size(), 1);
}

TEST(ConnectionListViewModel, ScreenshotModeEndsLoadingWithoutReadingTheStoredChoices)
{
    // The stored filter is set to closed, which differs from the model's own start, so reading it
    // would show.
    SharedPreferences::connectionStateFilter.set(2);
    Variant::screenshotMode = true;
    ConnectionListViewModel model;
    model.connect();
    // The flag is global and is put back before any check, so that a failing check cannot leave it
    // set for other tests.
    Variant::screenshotMode = false;
    EXPECT_FALSE(model.isLoading());
    // The condition never holds, so this only lets 200 ms pass, in which a late read or write of
    // the preference would come to light.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(model.connectionStateFilter(), ConnectionStateFilter::active);
    EXPECT_EQ(SharedPreferences::connectionStateFilter.get(), 2);
}

TEST(ConnectionListModel, AppliesAReportAsItsChangesSoTheViewKeepsItsPlace)
{
    ConnectionListModel model;
    // The tester follows the model's signals and aborts the test run when a row change is
    // announced that does not fit the rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<Connection> first;
    for (int index = 0; index < 200; ++index) {
        first.append(Connection::from(engineConnection(QStringLiteral("c%1").arg(index))));
    }
    model.setConnections(first);

    QListView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    // Row 120 is made current and scrolled to the top, so that the view has a place to lose, well
    // away from the start of the list.
    view.setCurrentIndex(model.index(120));
    view.scrollTo(model.index(120), QAbstractItemView::PositionAtTop);
    const int scroll = view.verticalScrollBar()->value();
    // A reset would make the view drop its current index, so the update has to arrive as single
    // row changes; the spy proves that none was sent.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Some closed, some gone, some new, the rest reordered and counting traffic.
    QList<Connection> second;
    second.append(Connection::from(engineConnection(QStringLiteral("new-first"))));
    // Walking backwards reverses the order. Leaving out each index with remainder 3 by 7 removes
    // 29 of the 200 rows, and with the two new ones the second list has 173.
    for (int index = 199; index >= 0; --index) {
        if (index % 7 == 3) {
            continue;
        }
        // This is a copy, so the first list keeps its counters.
        Connection connection = first[index];
        if (index % 5 == 0) {
            connection.downloadTotal += 1000;
        }
        second.append(connection);
        // 100 leaves remainder 2 by 7, so it is not skipped above and the new connection does go
        // in.
        if (index == 100) {
            second.append(Connection::from(engineConnection(QStringLiteral("new-middle"))));
        }
    }
    model.setConnections(second);
    EXPECT_EQ(ids(model.connections()), ids(second));
    // The ids alone would not show a row that was moved but kept its old counters, so the totals
    // are compared too.
    for (int row = 0; row < second.size(); ++row) {
        ASSERT_EQ(model.at(row).downloadTotal, second[row].downloadTotal);
    }
    EXPECT_EQ(resets.count(), 0);
    // c120 has moved from row 120 to row 68: the new first row and 67 of the 79 connections from
    // 199 down to 121 stand before it. The current index has to follow the connection, not the row
    // number.
    EXPECT_EQ(view.currentIndex().data(ConnectionListModel::IdRole).toString(), QStringLiteral("c120"));

    // A report that only changes counters keeps the scroll position as it is.
    view.verticalScrollBar()->setValue(scroll);
    QList<Connection> third = second;
    // Only one counter changes, while ids and order stay, so no row has to be inserted, removed or
    // moved.
    third[10].upload += 5;
    model.setConnections(third);
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
    EXPECT_EQ(model.at(10).upload, third[10].upload);
    // The same path must cope with an empty list and remove every row.
    model.setConnections({});
    EXPECT_EQ(model.rowCount(), 0);
}
