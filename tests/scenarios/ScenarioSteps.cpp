/*
 * Performs user steps by waiting for a widget or state, acting on it and, in most steps, waiting
 * for the effect. Lookups go by object name through shown() and waitForShown(), and clicks through
 * click(). A failed ASSERT ends only the step it stands in, so the calling test continues unless
 * it checks for failure itself.
 */
#include "tests/scenarios/ScenarioSteps.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/SidebarView.h"
#include "tests/scenarios/ScenarioProgram.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelvra::test {

using namespace std::chrono_literals;

bool offersConnect(KelvraHomeView& home)
{
    KelvraConnectButton* button = home.connectButton();
    return button && button->isEnabled() && button->accessibleName() == QStringLiteral("Connect");
}

bool offersDisconnect(KelvraHomeView& home)
{
    // Unlike offersConnect(), this does not ask whether the button is enabled.
    KelvraConnectButton* button = home.connectButton();
    return button && button->accessibleName() == QStringLiteral("Disconnect");
}

void connectFromTheHome(ScenarioProgram& program)
{
    KelvraHomeView& home = program.home();
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 120s)) << home.connectButton()->accessibleName().toStdString();
    click(home.connectButton());
    // The disclosure opens after the press, so its button is waited for before it is clicked.
    click(waitForShown(QStringLiteral("kelvra.disclosure.accept")));
    ASSERT_TRUE(waitUntil([&] { return offersDisconnect(home); }, 60s)) << home.connectButton()->accessibleName().toStdString();
}

void openFromDrawer(const QString& row)
{
    click(waitForShown(QStringLiteral("kelvra.menu.open")));
    // Row "support" becomes the object name "kelvra.menu.support".
    click(waitForShown(QStringLiteral("kelvra.menu.") + row));
}

void closeSheet(const QString& sheet)
{
    // A sheet that is already gone gets no key and the step passes.
    if (QWidget* dialog = shown(sheet)) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    // Looked up by name at each poll, so no pointer to a closed dialog is used.
    ASSERT_TRUE(waitUntil([&] { return !shown(sheet); })) << sheet.toStdString();
}

void pickPage(MainView& engine, NavigationPage page)
{
    QListWidget* list = engine.sidebar().list();
    ASSERT_TRUE(waitUntil([&] { return engine.sidebar().pages().contains(page); })) << int(page);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // An item without a page has an invalid value, which toInt() would turn into 0 and so into
        // the page numbered 0; isValid() rules that out.
        if (item->data(SidebarView::pageRole).isValid() && NavigationPage(item->data(SidebarView::pageRole).toInt()) == page) {
            // visualItemRect() is in viewport coordinates, so the click goes to the viewport and
            // not to the list.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            ASSERT_TRUE(waitUntil([&] { return engine.model().selection() == page; }));
            // The window shows the selected page on its next turn of the event loop: a page
            // read before that turn is still the one it leaves.
            QCoreApplication::sendPostedEvents();
            ASSERT_TRUE(waitUntil([&] { return engine.detail() && engine.detail()->isVisible(); })) << int(page);
            return;
        }
    }
    FAIL() << "no row for page " << int(page);
}

void pickRemoteMenuEntry(const QString& prefix)
{
    QAction* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* button = shown<QToolButton>(QStringLiteral("engine.toolbar.remote"));
        // Cleared at each poll, so an action from an earlier look at the menu is not kept. If
        // several names match the prefix, the last one wins.
        entry = nullptr;
        for (QAction* action : button && button->menu() ? button->menu()->actions() : QList<QAction*>()) {
            if (action->objectName().startsWith(prefix)) {
                entry = action;
            }
        }
        return entry != nullptr;
    })) << prefix.toStdString();
    // Triggers the action directly; the menu need not be open.
    entry->trigger();
}

} // namespace kelvra::test
