// The profile card: its states (empty, no match, by profile kind), the new-profile sheet,
// picking through the picker sheet, and the update of a remote profile against a loopback
// server.

#include "ApplicationLibrary/dashboard/DashboardIconButton.h"
#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileCard.h"
#include "ApplicationLibrary/dashboard/ProfileCardViewModel.h"
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"
#include "ApplicationLibrary/dashboard/ProfilePickerSheet.h"
#include "ApplicationLibrary/dashboard/ProfileSelectorButton.h"
#include "ApplicationLibrary/dashboard/SelectorField.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/storage/ProfileManager.h"
#include "tests/dashboard/ProfileTestSupport.h"
#include "standins/FixtureServer.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Checks what a profile card shows and what it writes back. The first test drives a whole
// DashboardView; the others click through a ProfileCard made by open, whose list and selection
// come from the bindings of the dashboard inside a ProfileOwner. Profiles are stored before open
// is called, and selections made through the card are collected in owner->switches. Results that
// arrive later are awaited with settle before they are checked. The bytes below are both what the
// loopback server serves and what the stored profile must hold after an update.
const QByteArray kFresh = R"({"outbounds":[{"type":"direct","tag":"fresh"}]})";

class ProfileCardTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture object first, so the environments already exist when the
    // state is reset, while owner is still null until open runs.
    void SetUp() override { resetDashboardState(); }

    // Can be called again within one test. The assignment destroys the previous owner, and an
    // earlier card was bound to that owner's dashboard, so only the card returned last may be
    // used.
    ProfileCard* open(std::optional<qint64> selection = std::nullopt)
    {
        owner = std::make_unique<ProfileOwner>(fixture.environments);
        // Set before the recording callback below exists, so the starting selection does not
        // appear in owner->switches. Without a selection the dashboard's own choice stands.
        if (selection) {
            owner->dashboard->setSelectedProfileID(*selection);
        }
        auto* card = new ProfileCard(fixture.environments, owner->dashboard->profileListBinding(),
            owner->dashboard->selectedProfileIDBinding([this](qint64 id) { owner->switches.append(id); }));
        fixture.host(card, QSize(520, 320));
        return card;
    }

    // Members are destroyed in reverse order, so owner goes before the environments it was built
    // on. Keep fixture declared first.
    DashboardFixture fixture;
    std::unique_ptr<ProfileOwner> owner;
};

} // namespace

// The product stores its engine profile just before its first connect installs the tunnel
// configuration: the dashboard, open since before, must list it once it turns active.
TEST_F(ProfileCardTest, aProfileStoredWhileNothingIsInstalledIsListedOnceTheDashboardIsActive)
{
    auto* page = new DashboardView(fixture.environments);
    fixture.host(page);
    // Waiting for this state proves that the page was open before the profile existed. Storing the
    // profile earlier would let the page find it on its first read, and the test would show
    // nothing.
    ASSERT_TRUE(settle([&] { return page->content() == DashboardView::Content::installProfile; })) << int(page->content());

    storeProfile(QStringLiteral("Kelvra"));
    // The notice goes out while the page still shows the install content, and only then does the
    // tunnel turn connected. This order is the point of the test: the profile must be listed
    // although its notice came before the active content.
    Q_EMIT fixture.environments.profileUpdate();
    fixture.loadProfile(TunnelStatus::connected);

    ASSERT_TRUE(settle([&] { return page->content() == DashboardView::Content::active; })) << int(page->content());
    ASSERT_TRUE(settle([&] {
        auto* selected = page->findChild<QWidget*>(QStringLiteral("dashboard.profile.selected"));
        return selected && selected->isVisible();
    }));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("dashboard.profile.empty"))->isVisible());
}

TEST_F(ProfileCardTest, anEmptyListStillOffersANewProfileAndClosingItReloads)
{
    ProfileCard* card = open();
    EXPECT_TRUE(card->emptyLabel()->isVisible());
    EXPECT_EQ(card->emptyLabel()->text(), DashboardWords::standard(DashboardWords::emptyProfiles));
    EXPECT_FALSE(card->selector()->isVisible());
    EXPECT_FALSE(card->actionRow()->isVisible());

    // Created after the card is open, so it counts only the notices that opening and closing the
    // sheet cause.
    QSignalSpy updates(&fixture.environments, &ExtensionEnvironments::profileUpdate);
    QTest::mouseClick(card->newProfileButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return card->newProfileSheet() && card->newProfileSheet()->isVisible(); }));
    EXPECT_TRUE(card->viewModel()->showNewProfile());
    card->newProfileSheet()->reject();
    // The accessor turns null once the sheet is gone, so ask the card for the sheet each time
    // instead of keeping the pointer past reject.
    ASSERT_TRUE(settle([&] { return !card->newProfileSheet(); }));
    EXPECT_EQ(updates.count(), 1) << "closed without a new profile, the dashboard still lists again";
    EXPECT_FALSE(card->viewModel()->showNewProfile());
}

TEST_F(ProfileCardTest, aSelectionWithoutMatchShowsOnlyTheSelector)
{
    storeProfile(QStringLiteral("Home"));
    // No stored profile has this id. Home is stored so that the list is not empty: with an empty
    // list the selector would be hidden too, and the two states could not be told apart.
    ProfileCard* card = open(424242);
    EXPECT_FALSE(card->emptyLabel()->isVisible());
    EXPECT_TRUE(card->selector()->isVisible());
    EXPECT_EQ(card->selector()->field()->text(), QStringLiteral("Select Profile"));
    EXPECT_FALSE(card->infoRow()->isVisible());
    EXPECT_FALSE(card->actionRow()->isVisible());
}

TEST_F(ProfileCardTest, onlyARemoteProfileOffersAnUpdate)
{
    struct Case {
        QString name;
        ProfileType type;
    };
    for (const Case& test : { Case { QStringLiteral("Local"), ProfileType::local }, Case { QStringLiteral("Cloud"), ProfileType::iCloud },
             Case { QStringLiteral("Remote"), ProfileType::remote } }) {
        SCOPED_TRACE(test.name.toStdString());
        // SetUp ran once for the whole test, so each round clears the store again and lists just
        // its own profile.
        resetDashboardState();
        const qint64 id = test.type == ProfileType::remote ? storeRemoteProfile(test.name, QStringLiteral("https://profiles.example/r.json"))
            : test.type == ProfileType::iCloud             ? storeICloudProfile(test.name)
                                                           : storeProfile(test.name);
        ProfileCard* card = open(id);
        EXPECT_EQ(card->selector()->field()->text(), test.name);
        EXPECT_TRUE(card->actionRow()->isVisible());
        EXPECT_EQ(card->updateButton()->isVisible(), test.type == ProfileType::remote);
        // None of the three profiles is stored with an update time, so the label must be absent
        // for the remote one as well, not merely hidden.
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("dashboard.profile.lastUpdated")), nullptr);
        // Emitting the signal by hand stands in for opening the menu, so the actions can be
        // counted without a popup on the screen. A remote profile has one action more than the
        // others, 6 against 5.
        card->shareMenu()->aboutToShow();
        EXPECT_EQ(actionNames(card->shareMenu()).size(), test.type == ProfileType::remote ? 6 : 5);
    }
}

TEST_F(ProfileCardTest, thePickerWritesTheSelectionAndCloses)
{
    storeProfile(QStringLiteral("Home"));
    storeProfile(QStringLiteral("Office"));
    ProfileCard* card = open();
    const qint64 office = owner->idOf(QStringLiteral("Office"));
    // Nothing was selected by the test, so the dashboard starts on Home, and picking Office below
    // is a real change.
    EXPECT_EQ(card->selector()->field()->text(), QStringLiteral("Home"));
    QTest::mouseClick(card->selector()->field(), Qt::LeftButton, {}, QPoint(card->selector()->field()->width() / 2, 16));
    ASSERT_TRUE(settle([&] { return card->picker() && card->picker()->row(office); }));
    EXPECT_EQ(card->pickerSheet()->windowTitle(), DashboardWords::standard(DashboardWords::profiles));
    QTest::mouseClick(card->picker()->row(office), Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_TRUE(settle([&] { return !card->pickerSheet(); }));
    // Exactly one entry: the click writes the selection once, and opening or closing the sheet
    // writes nothing.
    EXPECT_EQ(owner->switches, QList<qint64> { office });
    EXPECT_EQ(card->selector()->field()->text(), QStringLiteral("Office"));
    EXPECT_FALSE(card->viewModel()->showProfilePicker());
}

TEST_F(ProfileCardTest, aRemoteUpdateTurnsTheIconDisablesTheCardAndReportsAFailure)
{
    FixtureServer server;
    FixtureResponse slow = FixtureResponse::json(200, kFresh);
    // Holds the answer back for 1.5 seconds, so that the disabled card and the turning icon can be
    // seen before the update ends. With an immediate answer the checks would race against the end
    // of the update.
    slow.delay = std::chrono::milliseconds(1500);
    server.on("GET", QStringLiteral("/good.json"), slow);
    server.on("GET", QStringLiteral("/broken.json"), FixtureResponse::text(500, "no"));
    const qint64 good = storeRemoteProfile(QStringLiteral("Good"), server.baseUrl().toString() + QStringLiteral("/good.json"));
    ProfileCard* card = open(good);
    // One spy covers both updates. The good one raises the count to 1 and the failed one must
    // leave it there, so 1 is expected both times.
    QSignalSpy updates(&fixture.environments, &ExtensionEnvironments::profileUpdate);

    QTest::mouseClick(card->updateButton(), Qt::LeftButton);
    // Checked without settle: the click itself must set the updating state and disable the card,
    // before the event loop runs again.
    EXPECT_TRUE(card->viewModel()->isUpdating());
    EXPECT_FALSE(card->cardContent()->isEnabled());
    EXPECT_FALSE(card->editButton()->isEnabled());
    EXPECT_TRUE(settle([&] { return card->updateButton()->rotation() > 0; }, kSlowMs)) << "the icon turns";
    ASSERT_TRUE(settle([&] { return updates.count() == 1; }, kSlowMs));
    EXPECT_FALSE(card->viewModel()->isUpdating());
    EXPECT_TRUE(card->cardContent()->isEnabled());
    EXPECT_EQ(card->updateButton()->rotation(), 0);
    EXPECT_EQ(ProfileManager::blocking::get(good)->read(), QString::fromUtf8(kFresh));

    // The second half starts from an empty store. The call to open below replaces the owner, so
    // card is assigned anew before it is used again.
    resetDashboardState();
    const qint64 broken = storeRemoteProfile(QStringLiteral("Broken"), server.baseUrl().toString() + QStringLiteral("/broken.json"));
    card = open(broken);
    QTest::mouseClick(card->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return card->alertPresenter()->box() != nullptr; }, kSlowMs));
    EXPECT_EQ(card->alertPresenter()->box()->text(), DashboardWords::standard(DashboardWords::failureTitle(DashboardWords::updateRemoteProfile)));
    EXPECT_FALSE(card->viewModel()->isUpdating());
    EXPECT_TRUE(card->cardContent()->isEnabled());
    EXPECT_EQ(updates.count(), 1) << "a failure tells the dashboard nothing";
    // Closes the message box, so that no alert stays open when the test ends.
    card->alertPresenter()->box()->accept();
}

} // namespace kelvra::test
