// The "Group" submenu on its own over the tray's view model, in both kinds of menu: shown only
// with groups to choose in, the rows of a group with their delays, checks and coloured marks,
// outside text kept literal, and the rows of a test under way.

#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "MacLibrary/StatusBarGroupsMenu.h"
#include "MacLibrary/StatusBarURLTestView.h"
#include "MacLibrary/StatusBarViewModel.h"
#include "tests/tray/TrayFixture.h"

#include <QWidgetAction>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

class StatusBarGroupsMenuTest : public TrayFixture {
protected:
    StatusBarViewModel& model() const { return controller->viewModel(); }
};

QColor markColour(const QAction* row)
{
    return row->icon().pixmap(QSize(12, 12)).toImage().pixelColor(6, 6);
}

struct URLTestState {
    bool enabled = false;
    bool running = false;
    bool operator==(const URLTestState&) const = default;
};

// What a "URLTest" item shows, in either kind of menu: the exported action's text and
// state, or the popup row's state and spinner.
URLTestState urlTestState(QAction* item)
{
    if (auto* widgetItem = qobject_cast<QWidgetAction*>(item)) {
        auto* row = qobject_cast<StatusBarURLTestView*>(widgetItem->defaultWidget());
        return { row->isRowEnabled(), row->isLoading() && !row->spinner()->isHidden() };
    }
    return { item->isEnabled(), item->text() == QStringLiteral("URLTest …") };
}

TEST_F(StatusBarGroupsMenuTest, RowsShowDelaysChecksAndMarksAndTheTestsUnderWay)
{
    for (const StatusBarMenuKind kind : { StatusBarMenuKind::exported, StatusBarMenuKind::popup }) {
        SCOPED_TRACE(kind == StatusBarMenuKind::popup ? "popup" : "exported");
        // Each kind from the start: no tunnel, no groups, no test under way.
        peer.setTunnelStatus(TunnelStatus::disconnected);
        model().setShown(false);
        model().setShown(true);
        QMenu menu;
        StatusBarGroupsMenu groups(model(), &menu, kind);
        ASSERT_NE(groups.item(), nullptr);
        EXPECT_FALSE(groups.item()->isVisible());

        tunnel(TunnelStatus::connected);
        EXPECT_FALSE(groups.item()->isVisible()) << "no empty submenu before the engine sends groups";
        const QString tag = QStringLiteral("R&D\tfast");
        model().applyGroups(QList<ZovavuOutboundGroup> { group(tag, QStringLiteral("nl"),
            { { QStringLiteral("de"), 120 }, { QStringLiteral("nl"), 950 }, { QStringLiteral("us"), 1800 }, { QStringLiteral("jp"), 0 } }) });
        QMenu* submenu = groups.item()->menu();
        ASSERT_EQ(submenu->actions().size(), 4); // URLTest, Close All Connections, separator, the group
        EXPECT_TRUE(groups.item()->isVisible());
        QAction* groupItem = submenu->actions().at(3);
        EXPECT_EQ(groupItem->text(), QStringLiteral("R&&D fast"));
        const QList<QAction*> rows = groupItem->menu()->actions().mid(2);
        ASSERT_EQ(rows.size(), 4);

        const struct {
            QString text;
            bool checked;
            std::optional<QColor> mark;
        } expected[] = { { QStringLiteral("de\t120ms"), false, StatusBarGroupsMenu::delayColor(120) },
            { QStringLiteral("nl\t950ms"), true, StatusBarGroupsMenu::delayColor(950) },
            { QStringLiteral("us\t1800ms"), false, StatusBarGroupsMenu::delayColor(1800) }, { QStringLiteral("jp\t"), false, std::nullopt } };
        for (int index = 0; index < rows.size(); ++index) {
            SCOPED_TRACE(expected[index].text.toStdString());
            EXPECT_EQ(rows.at(index)->text(), expected[index].text);
            EXPECT_EQ(rows.at(index)->isChecked(), expected[index].checked);
            EXPECT_EQ(rows.at(index)->icon().isNull(), !expected[index].mark);
            if (expected[index].mark) {
                EXPECT_EQ(markColour(rows.at(index)), *expected[index].mark);
            }
        }

        // A group's test under way: its row says so and waits, and so does the round of all.
        QAction* all = action(submenu, QStringLiteral("kelvra.tray.urlTestAll"));
        ASSERT_NE(all, nullptr);
        QAction* groupTest = groupItem->menu()->actions().first();
        EXPECT_EQ(urlTestState(all), (URLTestState { true, false }));
        peer.hang(QStringLiteral("command.urlTest"));
        model().urlTestGroup(tag);
        EXPECT_EQ(urlTestState(groupTest), (URLTestState { false, true }));
        EXPECT_EQ(urlTestState(all), (URLTestState { false, false }));

        // The tunnel going down hides the groups and stops every test row.
        peer.setTunnelStatus(TunnelStatus::disconnected);
        ASSERT_TRUE(waitUntil([&] { return !groups.item()->isVisible(); }));
        EXPECT_FALSE(all->isVisible());
    }
}

} // namespace
} // namespace kelvra::test
