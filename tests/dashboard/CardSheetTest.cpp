// The "Dashboard Items" sheet: the profile row, toggles, moves and Reset stored at once,
// Escape, and the dashboard following the change once the window's card version rises.

#include "ApplicationLibrary/dashboard/CardManagementSheet.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// The fixture member is built before SetUp clears the stored state, so each test makes its sheet
// or page in its own body, where the load starts from empty keys.
class CardSheetTest : public ::testing::Test {
protected:
    void SetUp() override { resetDashboardState(); }
    DashboardFixture fixture;
};

} // namespace

TEST_F(CardSheetTest, changesAreStoredAsTheyAreMade)
{
    auto* sheet = new CardManagementSheet;
    // The window's layout takes the sheet over, so the test never deletes it.
    fixture.host(sheet, QSize(420, 480));
    ASSERT_TRUE(settle([&] { return !sheet->showsProgress(); }));
    ASSERT_EQ(sheet->list()->count(), 7);

    FormSwitch* profile = sheet->cardSwitch(DashboardCard::profile);
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isChecked());
    // The profile card stays on, so its switch is locked, yet its row can still be moved like the
    // others.
    EXPECT_FALSE(profile->isEnabled());
    EXPECT_TRUE(sheet->list()->item(6)->flags().testFlag(Qt::ItemIsDragEnabled));

    QTest::mouseClick(sheet->cardSwitch(DashboardCard::status), Qt::LeftButton);
    EXPECT_FALSE(sheet->cardSwitch(DashboardCard::status)->isChecked());
    // A never-written key also lacks "status", so the list must be non-empty as well to show that
    // the click was stored.
    EXPECT_TRUE(settle([] {
        const QStringList stored = SharedPreferences::enabledDashboardCards.get();
        return !stored.isEmpty() && !stored.contains(QStringLiteral("status"));
    }));

    // The profile row dragged to the top.
    ASSERT_TRUE(sheet->list()->model()->moveRow(QModelIndex(), 6, QModelIndex(), 0));
    EXPECT_TRUE(settle([] { return SharedPreferences::dashboardCardOrder.get().value(0) == QStringLiteral("profile"); }));
    // The switch is looked up again, not kept from before the move, and the wait allows for a
    // moment in which the row has none.
    EXPECT_TRUE(settle([&] { return sheet->cardSwitch(DashboardCard::profile) && sheet->list()->count() == 7; }));
    EXPECT_FALSE(sheet->cardSwitch(DashboardCard::status)->isChecked());

    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return SharedPreferences::dashboardCardOrder.get().isEmpty() && !sheet->showsProgress(); }));
    EXPECT_TRUE(SharedPreferences::enabledDashboardCards.get().isEmpty());
    // Both keys are empty now, so the status card, switched off earlier, is on again by default.
    EXPECT_TRUE(settle([&] { return sheet->cardSwitch(DashboardCard::status) && sheet->cardSwitch(DashboardCard::status)->isChecked(); }));
}

TEST_F(CardSheetTest, escapeClosesTheSheetLikeDone)
{
    QWidget host;
    host.resize(600, 500);
    host.show();
    // Each pass opens a new sheet on the same host and leaves it one way: Escape sent to the
    // content, or a click on Done. Either has to finish the dialog exactly once.
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape);
        auto* sheet = new PlatformSheet(new CardManagementSheet, PlatformSheetSize { 400, 400 }, &host);
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->open();
        auto* content = sheet->findChild<CardManagementSheet*>();
        ASSERT_NE(content, nullptr);
        if (escape) {
            QTest::keyClick(content, Qt::Key_Escape);
        } else {
            QTest::mouseClick(content->doneButton(), Qt::LeftButton);
        }
        EXPECT_TRUE(settle([&] { return finished.size() == 1; }));
        // The host lives through both passes, so the first sheet is removed here before the second
        // opens.
        delete sheet;
    }
}

TEST_F(CardSheetTest, dashboardReadsTheCardsAgainWhenTheVersionRises)
{
    int version = 0;
    EngineWindowContext context;
    std::function<void()> changed;
    // The test plays the window's part: the getter and setter work on the local version, and the
    // third function keeps the page's callback so that the test can call it. No Qt signal is
    // behind it, hence the empty connection.
    context.cardConfigurationVersion = KelvraBinding<int>([&] { return version; }, [&](const int& value) { version = value; },
        [&](QObject*, std::function<void()> onChange) {
            changed = std::move(onChange);
            return QMetaObject::Connection();
        });
    auto* page = new DashboardView(fixture.environments, context);
    fixture.host(page);
    ASSERT_TRUE(settle([&] { return !page->cardConfiguration()->isLoading(); }));
    EXPECT_TRUE(page->cardConfiguration()->isEnabled(DashboardCard::status));

    SharedPreferences::enabledDashboardCards.set({ QStringLiteral("profile") });
    // Calling an empty std::function would throw, so the page must have subscribed by now.
    ASSERT_TRUE(changed);
    // The callback carries no value, so the number has to rise before it runs for a reader of the
    // binding to see the new one.
    ++version;
    changed();
    EXPECT_TRUE(settle([&] { return !page->cardConfiguration()->isEnabled(DashboardCard::status); }));
}

} // namespace kelvra::test
