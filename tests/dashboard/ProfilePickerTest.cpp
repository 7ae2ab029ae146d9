// The profile picker: reordering by drop with the orders stored in one call, strict ids,
// deleting after a confirmation, a failing store that reloads what is stored, selection
// and closing; the rows' selection mark, update state and details.

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"
#include "ApplicationLibrary/dashboard/ProfilePickerSheet.h"
#include "ApplicationLibrary/dashboard/ProfilePickerViewModel.h"
#include "Library/core/DomainError.h"
#include "Library/storage/ProfileManager.h"
#include "tests/dashboard/ProfileTestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QCoroTimer>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Exercises the picker at three levels: the view model alone, the whole sheet through clicks, and
// single rows. Model and sheet work on the bindings of the dashboard in owner and on a store given
// as two functions, which the fixture wraps to record each call or to throw the error built here.
// A reorder or delete changes the shown list first, then goes to the store, and ends with a
// profileUpdate notice, on which the fixture reloads the dashboard. That reload is what brings the
// stored list back after a failure. Profiles are stored before owner is created, and owner must
// exist before a picker is built.
DomainError storeFailure() { return DomainError(QStringLiteral("KelvraProfiles"), 99, QStringLiteral("The disk is full.")); }

class ProfilePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        // Counts the notices and answers them with a reload. The environments are also the context
        // object, so the connection ends with them.
        QObject::connect(&fixture.environments, &ExtensionEnvironments::profileUpdate, &fixture.environments, [this] {
            ++profileUpdates;
            // Still null while a test stores its profiles ahead of creating the owner; there is no
            // dashboard to reload then.
            if (owner) {
                owner->dashboard->reload();
            }
        });
    }

    // Gives the tests a known start: A, B, C and D with the orders 0 to 3. It replaces owner, so a
    // model from an earlier call must be gone before it runs again; in the drop test the model
    // ends with its loop round.
    void storeFour()
    {
        for (const QString& name : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") }) {
            storeProfile(name);
        }
        QList<Profile> profiles = ProfileManager::blocking::list();
        for (qsizetype index = 0; index < profiles.size(); ++index) {
            // The position in the list becomes the stored order, whatever order storeProfile
            // assigned, so later checks can compare orders with plain indexes.
            profiles[index].order = index;
        }
        ProfileManager::blocking::update(profiles);
        // Created last, so the dashboard starts from the renumbered profiles.
        owner = std::make_unique<ProfileOwner>(fixture.environments);
    }

    // The store as the picker uses it, each call recorded; `fail` makes it throw.
    ProfilePickerViewModel::Environment recordingStore(bool fail = false)
    {
        // The first function updates, the second removes. A lambda coroutine does not copy its
        // captures into its frame, only its parameters, so `this` and `fail` are used before the
        // first co_await. Code added after the co_await would need the closure to be still alive.
        return { [this, fail](QList<Profile> profiles) -> QCoro::Task<void> {
                    // Recorded before the throw, so a failing call is counted too. The real store
                    // is not reached in that case, and what is stored stays as it was.
                    updateCalls.append(profiles);
                    if (fail) {
                        throw storeFailure();
                    }
                    co_await ProfileManager::update(profiles);
                },
            [this, fail](QList<Profile> profiles) -> QCoro::Task<void> {
                removeCalls.append(profiles);
                if (fail) {
                    throw storeFailure();
                }
                co_await ProfileManager::remove(profiles);
            } };
    }

    // Needs owner to be set, since the bindings come from its dashboard. Selections written
    // through the model land in owner->switches.
    std::unique_ptr<ProfilePickerViewModel> picker(ProfilePickerViewModel::Environment store)
    {
        return std::make_unique<ProfilePickerViewModel>(fixture.environments, owner->dashboard->profileListBinding(),
            owner->dashboard->selectedProfileIDBinding([this](qint64 id) { owner->switches.append(id); }), std::move(store));
    }

    DashboardFixture fixture;
    std::unique_ptr<ProfileOwner> owner;
    // One inner list for each call to the store, so the outer size counts calls and the inner size
    // counts the profiles handed over.
    QList<QList<Profile>> updateCalls;
    QList<QList<Profile>> removeCalls;
    int profileUpdates = 0;
};

} // namespace

TEST_F(ProfilePickerTest, aDropMovesTheEntryAndStoresEveryOrderInOneCall)
{
    struct Case {
        QString dragged;
        QString target;
        QStringList expected;
    };
    // The dragged entry ends at the index the target had. A onto C: A leaves index 0, B, C, D
    // remain, and A goes in at index 2, giving B, C, A, D. D onto B: D goes in at index 1, giving
    // A, D, B, C. So a drop downwards lands after the target and a drop upwards lands before it.
    for (const Case& test : { Case { QStringLiteral("A"), QStringLiteral("C"), { "B", "C", "A", "D" } },
             Case { QStringLiteral("D"), QStringLiteral("B"), { "A", "D", "B", "C" } } }) {
        SCOPED_TRACE((test.dragged + QStringLiteral(" onto ") + test.target).toStdString());
        resetDashboardState();
        storeFour();
        // The fixture lives through both rounds, so the calls of the first must not count in the
        // second.
        updateCalls.clear();
        auto model = picker(recordingStore());
        // Returns true as soon as the drop is accepted, before the store has finished. The shown
        // list is therefore checked at once, while the stored names are waited for.
        EXPECT_TRUE(model->handleDrop({ QString::number(owner->idOf(test.dragged)) }, owner->idOf(test.target)));
        EXPECT_EQ(namesOf(model->profileList()), test.expected) << "the list changes at once";
        ASSERT_TRUE(settle([&] { return storedNames() == test.expected; }, kSlowMs));
        ASSERT_EQ(updateCalls.size(), 1);
        // The whole list is handed over, including entries that did not move, such as A when D is
        // dropped onto B.
        EXPECT_EQ(updateCalls.first().size(), 4);
        const QList<ProfilePreview> shown = model->profileList();
        const QList<Profile> stored = ProfileManager::blocking::list();
        // The new order must agree in four places: the shown entry, the profile inside it, the
        // profile handed to the store and the one read back.
        for (int index = 0; index < 4; ++index) {
            EXPECT_EQ(shown.at(index).order, index);
            EXPECT_EQ(shown.at(index).origin.order, index);
            EXPECT_EQ(updateCalls.first().at(index).order, index);
            EXPECT_EQ(stored.at(index).order, index);
        }
        EXPECT_TRUE(settle([&] { return profileUpdates > 0; }));
    }
}

TEST_F(ProfilePickerTest, onlyAStrictIdOfAnotherEntryIsTaken)
{
    storeFour();
    auto model = picker(recordingStore());
    const qint64 b = owner->idOf(QStringLiteral("B"));
    const qint64 c = owner->idOf(QStringLiteral("C"));
    // Most of these are refused as text: letters, trailing letters, nothing, a space on either
    // side, a sign without digits, a hex prefix, digits that are not ASCII, and a number one above
    // the 64-bit maximum. The other two parse well but are refused for what they name: 99999 is
    // not in the list, and c is the target itself.
    for (const QString& text : { QStringLiteral("abc"), QStringLiteral("12abc"), QString(), QStringLiteral(" ") + QString::number(b),
             QString::number(b) + QStringLiteral(" "), QStringLiteral("+"), QStringLiteral("0x1"), QStringLiteral("99999"),
             QString::number(c), QStringLiteral("١٢"), QStringLiteral("9223372036854775808") }) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(model->handleDrop({ text }, c));
    }
    EXPECT_FALSE(model->handleDrop({}, c)) << "no text at all";
    EXPECT_EQ(namesOf(model->profileList()), (QStringList { "A", "B", "C", "D" }));
    // A refused drop must not reach the store, not even with an unchanged list.
    EXPECT_TRUE(updateCalls.isEmpty());

    // A leading plus is allowed, and only the first text is read, so the second does no harm. B
    // moves from index 1 to the index of C, which is 2, giving A, C, B, D.
    EXPECT_TRUE(model->handleDrop({ QStringLiteral("+") + QString::number(b), QStringLiteral("ignored") }, c));
    EXPECT_EQ(namesOf(model->profileList()), (QStringList { "A", "C", "B", "D" }));
}

TEST_F(ProfilePickerTest, idsParseWithinSixtyFourBits)
{
    struct Case {
        QString text;
        std::optional<qint64> id;
    };
    // One optional sign and ASCII digits, leading zeros included, within the range of qint64. The
    // smallest value has a magnitude one above the largest, so it cannot be parsed as a positive
    // number and negated afterwards. A number beyond the range gives no id instead of wrapping
    // around. The parser does not look at the list, so -7 is a valid result here.
    for (const Case& test : { Case { QStringLiteral("7"), 7 }, Case { QStringLiteral("+7"), 7 }, Case { QStringLiteral("-7"), -7 },
             Case { QStringLiteral("007"), 7 }, Case { QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max() },
             Case { QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min() },
             Case { QStringLiteral("9223372036854775808"), std::nullopt }, Case { QStringLiteral("--7"), std::nullopt },
             Case { QStringLiteral("7.0"), std::nullopt }, Case { QStringLiteral("-"), std::nullopt } }) {
        SCOPED_TRACE(test.text.toStdString());
        EXPECT_EQ(ProfilePickerViewModel::parseID(test.text), test.id);
    }
}

TEST_F(ProfilePickerTest, aFailedReorderShowsItsAlertAndTheStoredOrderReturns)
{
    storeFour();
    auto model = picker(recordingStore(true));
    // Still true: the drop itself is valid, and the failure comes later from the store and is
    // reported through the alert.
    EXPECT_TRUE(model->handleDrop({ QString::number(owner->idOf(QStringLiteral("A"))) }, owner->idOf(QStringLiteral("D"))));
    ASSERT_TRUE(settle([&] { return model->alert().has_value(); }, kSlowMs));
    EXPECT_EQ(model->alert()->title, DashboardWords::failureTitle(DashboardWords::updateProfileOrder));
    ASSERT_TRUE(settle([&] { return namesOf(model->profileList()) == QStringList { "A", "B", "C", "D" }; }, kSlowMs))
        << "the dashboard lists what is stored again";
    // A failed reorder sends one notice as well; without it the fixture would not reload, and the
    // list would keep the order that was never stored.
    EXPECT_EQ(profileUpdates, 1);
    EXPECT_EQ(storedNames(), (QStringList { "A", "B", "C", "D" }));
}

TEST_F(ProfilePickerTest, deletingAsksFirstAndTheLastProfileLeavesAnEmptyList)
{
    storeProfile(QStringLiteral("Only"));
    owner = std::make_unique<ProfileOwner>(fixture.environments);
    const qint64 only = owner->idOf(QStringLiteral("Only"));
    auto* sheet = new ProfilePickerSheet(fixture.environments, owner->dashboard->profileListBinding(),
        owner->dashboard->selectedProfileIDBinding({}), recordingStore());
    fixture.host(sheet);
    QTest::mouseClick(sheet->editButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->editButton()->text(), DashboardWords::standard(DashboardWords::done));
    // The delete button exists only once the rows show the edit mode, so wait for it. The row is
    // looked up by id at each use, because row can return null.
    ASSERT_TRUE(settle([&] { return sheet->row(only) && sheet->row(only)->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.delete")); }));

    // Cancelled: nothing goes.
    sheet->row(only)->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.delete"))->click();
    ASSERT_TRUE(settle([] { return openAlert() != nullptr; }));
    EXPECT_EQ(openAlert()->text(), DashboardWords::standard(DashboardWords::deleteProfileTitle));
    press(openAlert(), DashboardWords::standard(DashboardWords::cancel));
    // Lets pending work run first. A delete started by mistake would otherwise show up only after
    // the checks below had passed.
    drain();
    EXPECT_TRUE(removeCalls.isEmpty());
    EXPECT_EQ(storedNames(), QStringList { "Only" });

    // Confirmed: the list is empty, the dashboard hears of it.
    sheet->row(only)->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.delete"))->click();
    ASSERT_TRUE(settle([] { return openAlert() != nullptr; }));
    press(openAlert(), DashboardWords::standard(DashboardWords::deleteButton));
    // Exactly one notice in the whole test, so the cancelled question before it sent none.
    ASSERT_TRUE(settle([&] { return profileUpdates == 1; }, kSlowMs));
    EXPECT_EQ(removeCalls.size(), 1);
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(fixture.environments.profileListEmpty());
    EXPECT_TRUE(owner->dashboard->profileList().isEmpty());
    // Waited for, since the sheet may drop its rows later than the dashboard's list becomes empty.
    EXPECT_TRUE(settle([&] { return sheet->rows().isEmpty(); }));
}

// A name of thousands of characters is cut where its row ends: the picker gets no horizontal
// scroll bar, the row's menu stays in view, and the delete question fits the screen.
TEST_F(ProfilePickerTest, aVeryLongNameIsCutAndPushesNothingOutOfView)
{
    const QString name = QString(5000, QLatin1Char('W'));
    storeProfile(name);
    owner = std::make_unique<ProfileOwner>(fixture.environments);
    const qint64 id = owner->idOf(name);
    auto* sheet = new ProfilePickerSheet(fixture.environments, owner->dashboard->profileListBinding(),
        owner->dashboard->selectedProfileIDBinding({}), recordingStore());
    fixture.host(sheet, QSize(400, 300));
    ASSERT_TRUE(settle([&] { return sheet->row(id) != nullptr; }));
    ProfilePickerRow* row = sheet->row(id);
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("dashboard.profilePicker.scroll"));
    // A width of 0 means the row has not been laid out yet, and the upper bound alone would accept
    // that.
    ASSERT_TRUE(settle([&] { return row->width() > 0 && row->width() <= scroll->viewport()->width(); }));
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    auto* menu = row->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.menu"));
    // Mapped into the viewport's coordinates, so the rectangle can be compared with the visible
    // area directly.
    const QRect menuArea(menu->mapTo(scroll->viewport(), QPoint()), menu->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(menuArea)) << "the menu button was pushed out of view";
    auto* label = row->findChild<QLabel*>(QStringLiteral("dashboard.pickerRow.name"));
    // The label keeps all 5000 characters as its text. The cut may happen only in drawing, and the
    // tooltip offers the full name.
    EXPECT_EQ(label->text(), name);
    EXPECT_EQ(label->toolTip(), name);
    savePictureImage(sheet->window()->grab().toImage(), QStringLiteral("profile-picker-long-name"), QStringLiteral("en"));

    QTest::mouseClick(sheet->editButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return sheet->row(id) && sheet->row(id)->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.delete")); }));
    sheet->row(id)->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.delete"))->click();
    ASSERT_TRUE(settle([] { return openAlert() != nullptr; }));
    QMessageBox* question = openAlert();
    // The question contains the name too, so its wanted width is held against the part of the
    // screen that windows may use.
    EXPECT_LE(question->sizeHint().width(), question->screen()->availableGeometry().width());
    press(question, DashboardWords::standard(DashboardWords::cancel));
}

TEST_F(ProfilePickerTest, aFailedDeleteShowsItsAlertAndTheProfileReturns)
{
    storeFour();
    auto model = picker(recordingStore(true));
    // Reloads the stored profiles' notices still cause must end before the list is looked at.
    drain();
    owner->reload();
    const qint64 b = owner->idOf(QStringLiteral("B"));
    // Only puts up the question; nothing is removed until the action of its primary button runs.
    model->requestDelete(b);
    ASSERT_TRUE(model->alert() && model->alert()->primaryButton);
    // Copied out, because clearing the alert below destroys the state that holds the action.
    const auto confirm = model->alert()->primaryButton->action;
    EXPECT_EQ(model->alert()->primaryButton->role, AlertState::ButtonState::Role::destructive);
    // The question must be cleared before confirming. Otherwise the later wait for an alert would
    // be met by the question itself and not by the failure.
    model->setAlert(std::nullopt);
    // The lists in the order they were shown: the reload the failure asks for can end at
    // once (its read may be done before it is awaited), so only the order tells.
    QList<QStringList> shown;
    QObject recording; // ends the recording before `shown` and the model go
    QObject::connect(owner->dashboard.get(), &DashboardViewModel::profileListChanged, &recording,
        [&] { shown.append(namesOf(model->profileList())); });
    confirm();
    // Stops the test here if no change was recorded, since first() may not be called on an empty
    // list.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), (QStringList { "A", "C", "D" })) << "the list changes at once";
    ASSERT_TRUE(settle([&] { return model->alert().has_value(); }, kSlowMs));
    EXPECT_EQ(model->alert()->title, DashboardWords::failureTitle(DashboardWords::deleteProfile));
    ASSERT_TRUE(settle([&] { return namesOf(model->profileList()) == QStringList { "A", "B", "C", "D" }; }, kSlowMs));
    // A was selected from the start, and neither removing B for a moment nor bringing it back may
    // move the selection.
    EXPECT_EQ(owner->dashboard->selectedProfileID(), owner->idOf(QStringLiteral("A")));
}

TEST_F(ProfilePickerTest, choosingARowSelectsAndClosesAlsoWhenItIsSelectedAlready)
{
    storeFour();
    auto* sheet = new ProfilePickerSheet(fixture.environments, owner->dashboard->profileListBinding(),
        owner->dashboard->selectedProfileIDBinding([this](qint64 id) { owner->switches.append(id); }), recordingStore());
    fixture.host(sheet);
    // The sheet only asks to be dismissed and nothing here acts on the signal, so the same sheet
    // can be clicked again after each request.
    QSignalSpy dismissed(sheet, &ProfilePickerSheet::dismissRequested);
    const qint64 a = owner->idOf(QStringLiteral("A"));
    const qint64 c = owner->idOf(QStringLiteral("C"));
    ASSERT_TRUE(settle([&] { return sheet->row(c) != nullptr; }));
    QTest::mouseClick(sheet->row(c), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(owner->dashboard->selectedProfileID(), c);
    EXPECT_EQ(dismissed.count(), 1);
    // The mark may be drawn later than the selection changes, so wait until the row of C carries
    // it before choosing that row again.
    ASSERT_TRUE(settle([&] { return sheet->row(c) && sheet->row(c)->findChild<QLabel*>(QStringLiteral("dashboard.pickerRow.mark"))->pixmap().isNull() == false; }));
    QTest::mouseClick(sheet->row(c), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(owner->switches, (QList<qint64> { c, c })) << "the same choice switches again";
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_NE(a, c);

    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 3);
    // The key press has to reach the sheet itself, so it takes the focus from the button clicked
    // before. Cancel and Escape each add one request.
    sheet->setFocus();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 4);
    EXPECT_EQ(owner->switches.size(), 2) << "closing chooses nothing";
}

TEST_F(ProfilePickerTest, rowsKeepTheMarkSlotAndIgnorePressesWhileUpdating)
{
    storeProfile(QStringLiteral("Local"));
    storeRemoteProfile(QStringLiteral("Remote"), QStringLiteral("https://profiles.example/r.json"));
    // Two hours in the past. This is the only one of the three profiles with an update time.
    storeRemoteProfile(QStringLiteral("Dated"), QStringLiteral("https://profiles.example/d.json"), QDateTime::currentDateTime().addSecs(-7200));
    owner = std::make_unique<ProfileOwner>(fixture.environments);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    int selects = 0;
    // Keeps the fake update running until the test sets it. The action holds it by reference and
    // looks every 10 ms, so the test must see the update end before it returns.
    bool finish = false;
    QList<ProfilePickerRow*> rows;
    for (const ProfilePreview& entry : owner->dashboard->profileList()) {
        ProfilePickerRow::Actions actions;
        actions.onSelect = [&] { ++selects; };
        actions.onUpdate = [&]() -> QCoro::Task<void> {
            while (!finish) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            }
        };
        // The second argument marks the row as selected, which is true for Local alone.
        rows.append(new ProfilePickerRow(entry, entry.name == QLatin1String("Local"), false, {}, actions));
        layout->addWidget(rows.last());
    }
    fixture.host(column);
    for (ProfilePickerRow* row : rows) {
        SCOPED_TRACE(row->profile().name.toStdString());
        auto* mark = row->findChild<QLabel*>(QStringLiteral("dashboard.pickerRow.mark"));
        // The mark keeps its width without a picture, so the names of marked and unmarked rows
        // start at the same x. Both positions are mapped into the column to compare them.
        EXPECT_EQ(mark->width(), ProfilePickerRow::markWidth);
        EXPECT_EQ(mark->pixmap().isNull(), row->profile().name != QLatin1String("Local"));
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("dashboard.pickerRow.name"))->mapTo(column, QPoint()).x(),
            rows.first()->findChild<QLabel*>(QStringLiteral("dashboard.pickerRow.name"))->mapTo(column, QPoint()).x());
        const bool dated = row->profile().name == QLatin1String("Dated");
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("dashboard.profile.lastUpdated")) != nullptr, dated);
    }
    EXPECT_EQ(rows.at(1)->findChild<QLabel*>(QStringLiteral("dashboard.profile.type.text"))->text(), DashboardWords::standard(DashboardWords::remote));

    // The rows follow the order in which the profiles were stored, so index 1 is Remote.
    ProfilePickerRow* remote = rows.at(1);
    EXPECT_EQ(actionNames(remote->menu()).size(), 3) << "Edit, Update, Share";
    EXPECT_EQ(actionNames(rows.first()->menu()).size(), 2) << "Edit, Share";
    remote->startUpdate();
    EXPECT_TRUE(remote->isUpdating());
    EXPECT_FALSE(remote->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.menu"))->isVisible());
    EXPECT_TRUE(remote->findChild<QWidget*>(QStringLiteral("dashboard.pickerRow.progress"))->isVisible());
    // The same click as the one after the update. Here it must not select, there it counts once,
    // so the update is what blocked it.
    QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(selects, 0);
    finish = true;
    ASSERT_TRUE(settle([&] { return !remote->isUpdating(); }));
    EXPECT_TRUE(remote->findChild<QToolButton*>(QStringLiteral("dashboard.pickerRow.menu"))->isVisible());
    QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(selects, 1);
}

} // namespace kelvra::test
