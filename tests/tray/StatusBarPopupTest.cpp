// The program's own popup of the tray item, driven with the pointer and the keyboard: its
// header switch connects (or shows the disclosure first) and follows the tunnel, its
// "URLTest" rows run their test and keep the menu open with a spinner until it ends, and it
// opens inside the screen wherever the item sits.

#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "MacLibrary/StatusBarHeaderView.h"
#include "MacLibrary/StatusBarURLTestView.h"
#include "MacLibrary/StatusBarViewModel.h"
#include "tests/tray/TrayFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

template <typename View>
View* rowOf(QMenu* menu, const QString& name)
{
    auto* item = qobject_cast<QWidgetAction*>(action(menu, name));
    return item ? qobject_cast<View*>(item->defaultWidget()) : nullptr;
}

class StatusBarPopupTest : public TrayFixture {
protected:
    void SetUp() override
    {
        TrayFixture::SetUp();
        controller->show();
        popup = controller->popupMenu();
        ASSERT_NE(popup, nullptr);
    }

    QMenu* popup = nullptr;
};

TEST_F(StatusBarPopupTest, TheHeaderSwitchConnectsAfterTheDisclosureAndFollowsTheTunnel)
{
    controller->popUp(QPoint(100, 100));
    auto* header = rowOf<StatusBarHeaderView>(popup, QStringLiteral("kelvra.tray.headerItem"));
    ASSERT_NE(header, nullptr);
    FormSwitch* toggle = header->statusSwitch();
    ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(header->spinner()->isHidden());

    // A new user: no connect, the window with the disclosure instead, the switch off again.
    readiness = StatusBarConnectReadiness::disclosureNotAccepted;
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return disclosures == 1; }));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(connects, 0);

    // Accepted: Down reaches the switch from the keyboard, and Space connects.
    readiness = StatusBarConnectReadiness::ready;
    QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(toggle->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return connects == 1; }));

    // The tunnel's status moves it.
    tunnel(TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked() && toggle->isEnabled(); }));

    // Space stops; while the stop runs the keyboard stays on the switch and a second Space
    // changes nothing.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }));
    EXPECT_TRUE(toggle->hasFocus());
    EXPECT_FALSE(toggle->isChecked());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked()) << "the second flip is taken back";
    ASSERT_TRUE(waitUntil([&] { return !controller->viewModel().connectSwitch().busy; }));
    EXPECT_EQ(stops, 1);

    // Disconnecting holds it on and disabled.
    peer.setTunnelStatus(TunnelStatus::disconnecting);
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked() && !toggle->isEnabled(); }));
    popup->hide();
}

TEST_F(StatusBarPopupTest, AURLTestRowRunsItsTestAndTheMenuStaysOpenUntilItEnds)
{
    tunnel(TunnelStatus::connected);
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("de"), { { QStringLiteral("de"), 120 }, { QStringLiteral("nl"), 0 } }) });
    QAction* groupsItem = action(popup, QStringLiteral("kelvra.tray.groupsItem"));
    ASSERT_TRUE(waitUntil([&] { return groupsItem->isVisible(); }));
    QMenu* groups = groupsItem->menu();
    controller->popUp(QPoint(100, 100));
    groups->popup(QPoint(300, 100));
    auto* all = rowOf<StatusBarURLTestView>(groups, QStringLiteral("kelvra.tray.urlTestAll"));
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(waitUntil([&] { return all->isVisible(); }));

    // A click runs the test; the menu stays open, and a failure ends in the alert.
    peer.fail(QStringLiteral("command.urlTest"), DomainError(QStringLiteral("test"), 3, QStringLiteral("proxy failed")));
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(peer.received(QStringLiteral("command.urlTest")).size(), 1);
    EXPECT_TRUE(groups->isVisible()) << "the row keeps the menu open";
    ASSERT_TRUE(waitUntil([&] { return !all->isLoading() && all->isRowEnabled(); }));

    // Return on the focused row runs it too; while it runs the spinner turns and the row
    // takes neither a click nor a key.
    peer.hang(QStringLiteral("command.urlTest"));
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Return);
    ASSERT_TRUE(peer.waitForRequest(QStringLiteral("command.urlTest"), 2));
    EXPECT_TRUE(all->isLoading());
    EXPECT_TRUE(all->spinner()->isVisible());
    EXPECT_FALSE(all->isHighlighted());
    QTest::mouseClick(all, Qt::LeftButton);
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_EQ(peer.received(QStringLiteral("command.urlTest")).size(), 2);
    EXPECT_TRUE(groups->isVisible());
    groups->hide();
    popup->hide();
}

TEST_F(StatusBarPopupTest, OpenedAtTheScreensCornerItStaysInsideTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint corner : { screen.topRight(), screen.bottomRight(), screen.bottomLeft() }) {
        SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
        controller->popUp(corner);
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
        EXPECT_TRUE(screen.contains(popup->geometry())) << popup->geometry().x() << "," << popup->geometry().y() << " "
                                                        << popup->geometry().width() << "x" << popup->geometry().height();
        popup->hide();
    }
}

} // namespace
} // namespace kelvra::test
