// The account screen against the fixture server: signed in and out, a session that runs
// out, sign-out through its confirmation, account deletion refused, cancelled and done with
// the journal lines around it, and the pictures.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraInfoCard.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/screens/KelvraAccountView.h"
#include "ApplicationLibrary/screens/KelvraAccountViewModel.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/AccountScreensSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using test::child;

// Carries the same address as the session that storeSignedInSession saves, so the email card reads
// the same whether its text comes from the session or from the service's answer.
const QByteArray kAccount = R"({"email":"ann@example.com","device_limit":3,"devices":[]})";

// The account screen over its own fixture, with the host's callbacks counted. Construction ends
// with a restored store but no view; each test calls open() itself, and may call it again to get a
// new view in another language over the same store.
struct Account {
    explicit Account(std::optional<QDateTime> expiresAt = std::nullopt, bool signedIn = true)
    {
        // Must come before restoredAccount(), which creates the store: a session saved later would
        // miss the start-up restore.
        if (signedIn) {
            test::storeSignedInSession(fixture.server, kAccount, expiresAt);
        }
        fixture.restoredAccount();
    }

    void open(KelvraLanguage language = KelvraLanguage::en)
    {
        // The callbacks capture this, so the struct must stay in place while the view lives. On a
        // second open() the new view is built before the assignment destroys the old one. The
        // scheduler of the manual clock keeps the view's timed steps, such as a toast going away,
        // under the test's control.
        view = std::make_unique<KelvraAccountView>(test::stringsFor(language), language, fixture.account(),
                                                   [this] { ++backs; }, [this] { ++signIns; }, nullptr, clock.scheduler());
        view->resize(test::mainWindowSize);
        // Qt then treats the view as shown, with layout and visibility worked out, without putting
        // a window on the desktop.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        QApplication::processEvents();
    }

    bool shown(const QString& name) const
    {
        // Uses findChild directly because an absent widget is a valid answer here, while child()
        // would fail the test.
        QWidget* widget = view->findChild<QWidget*>(name);
        return widget && test::visibleIn(widget, *view);
    }
    bool signedInShown() const { return shown(QStringLiteral("kelvra.account.email")); }
    KelvraLoadingButton* deleteButton() const { return child<KelvraLoadingButton>(*view, QStringLiteral("kelvra.account.delete")); }
    QWidget* signOutButton() const { return child<QWidget>(*view, QStringLiteral("kelvra.account.signOut")); }

    QAbstractButton* signOutDialogButton(const QString& name) const
    {
        // Gives null both when no dialog is open and when the open one has no such button, so
        // callers that expect a button check it first.
        return view->signOutDialog() ? view->signOutDialog()->findChild<QAbstractButton*>(name) : nullptr;
    }

    // The journal's "auth" lines from the deletion's first one on.
    static QStringList deletionEntries()
    {
        // Picks lines out of the whole journal by the text account_delete and keeps their order.
        // Tests compare the full list, so an extra, missing or misplaced deletion line fails them,
        // while lines about other account work do not matter.
        QStringList entries;
        for (const QString& entry : test::journalEntries()) {
            if (entry.contains(QStringLiteral("account_delete"))) {
                entries.append(entry);
            }
        }
        return entries;
    }

    test::AccountFixture fixture;
    test::ManualClock clock;
    // Declared after the fixture and the clock, so it is destroyed before them and never outlives
    // the store and the scheduler it was given.
    std::unique_ptr<KelvraAccountView> view;
    int backs = 0;
    int signIns = 0;
};

TEST(KelvraAccountViewTest, SignedInShowsTheAddressAndTheTwoButtons)
{
    Account screen;
    screen.open();
    ASSERT_TRUE(screen.signedInShown());
    EXPECT_EQ(child<KelvraInfoCard>(*screen.view, QStringLiteral("kelvra.account.email"))->label(), QStringLiteral("Email"));
    EXPECT_EQ(child<KelvraInfoCard>(*screen.view, QStringLiteral("kelvra.account.email"))->value(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(screen.signOutButton()->isEnabled());
    EXPECT_TRUE(screen.deleteButton()->isEnabled());
    EXPECT_EQ(screen.deleteButton()->title(), QStringLiteral("Delete account"));
    // The email card and the sign-in prompt exclude each other: signed in shows the first and not
    // the second.
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.account.signIn")));
}

TEST(KelvraAccountViewTest, AnExpiredSessionShowsTheSignInPrompt)
{
    // The session runs out on the wall clock: long enough for the set-up even on two loaded
    // cores, short enough to wait for.
    Account screen(QDateTime::currentDateTimeUtc().addSecs(12));
    screen.open();
    // Guards the timing. The 12 seconds have to cover the restore, the opening and this check; if
    // they have already run out, the test stops here instead of passing without having seen the
    // change from signed in to expired. The wait that follows allows up to 40 seconds for the
    // prompt.
    ASSERT_TRUE(screen.signedInShown());
    // The store still holds the session object; only its time is up.
    ASSERT_TRUE(test::waitUntil([&] { return screen.shown(QStringLiteral("kelvra.account.signIn")); }, 40s));
    EXPECT_TRUE(screen.fixture.account().session().has_value());
    EXPECT_FALSE(screen.signedInShown());
    // The prompt's button must reach the host through the sign-in callback alone, so one press
    // makes signIns 1 and leaves backs at 0.
    test::press(*screen.view, QStringLiteral("kelvra.account.signIn"));
    EXPECT_EQ(screen.signIns, 1);
    EXPECT_EQ(screen.backs, 0);
}

TEST(KelvraAccountViewTest, SignOutAsksFirstThenSignsOutAndGoesBack)
{
    Account screen;
    screen.open();
    test::press(*screen.view, QStringLiteral("kelvra.account.signOut"));
    ASSERT_TRUE(screen.view->signOutDialog());
    // The dark confirmation over the screen, as the deletion's, not a light desktop box.
    EXPECT_EQ(screen.view->signOutDialog()->fields().title, QStringLiteral("Sign out?"));
    EXPECT_EQ(screen.view->signOutDialog()->fields().message, QStringLiteral("Your session will be removed from this device."));
    EXPECT_TRUE(screen.view->signOutDialog()->fields().destructive);
    // The dialog is a child widget inside the view, not a window of its own, which is also why a
    // picture of the view can contain it.
    EXPECT_TRUE(screen.view->signOutDialog()->isWindow() == false);
    QAbstractButton* confirm = screen.signOutDialogButton(QStringLiteral("kelvra.account.signOutConfirm"));
    QAbstractButton* cancel = screen.signOutDialogButton(QStringLiteral("kelvra.account.signOutCancel"));
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(confirm->text(), QStringLiteral("Sign out"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

    cancel->click();
    QApplication::processEvents();
    EXPECT_FALSE(screen.view->signOutDialog());
    // The open dialog exists twice, as a widget and as a flag in the model. Both have to be
    // cleared by a cancel, and the session must still be there.
    EXPECT_FALSE(screen.view->model()->showSignOutDialog());
    EXPECT_TRUE(screen.fixture.account().session());

    test::press(*screen.view, QStringLiteral("kelvra.account.signOut"));
    // Looked up again because the earlier confirm pointer belongs to the dialog that was
    // cancelled; the second press opened a new one.
    screen.signOutDialogButton(QStringLiteral("kelvra.account.signOutConfirm"))->click();
    // Sign-out may still be running after the click or may already have ended, and both are
    // accepted. The wait that follows settles it.
    EXPECT_TRUE(screen.view->model()->signingOut() || screen.backs == 1);
    ASSERT_TRUE(test::waitUntil([&] { return screen.backs == 1; }, 10s));
    EXPECT_FALSE(screen.fixture.account().session());
    EXPECT_FALSE(screen.view->model()->signingOut());
    EXPECT_EQ(screen.view->model()->toast()->value(), std::nullopt);
    // The back callback only counts here, so the view is still open and can be checked: it has
    // switched to the sign-in prompt by itself.
    EXPECT_TRUE(screen.shown(QStringLiteral("kelvra.account.signIn")));
}

TEST(KelvraAccountViewTest, ARefusedDeletionStaysSignedInWithAToastAfterTheScreensTwoJournalLines)
{
    Account screen;
    screen.open();
    test::FixtureResponse refused = test::FixtureResponse::json(500, R"({"message":"Deletion is not possible now"})");
    // Keeps the request unanswered long enough to check the busy state between the confirmation
    // and the answer. With an immediate reply those checks could run after the deletion had
    // already ended.
    refused.delay = 300ms;
    screen.fixture.server.on("DELETE", test::kDeleteAccountPath, refused);

    test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
    // The request line is written when the button is pressed, before anything is confirmed; the
    // confirmed line follows only from the dialog's own button.
    EXPECT_EQ(Account::deletionEntries(), QStringList {QStringLiteral("[auth] account_delete_requested")});
    ASSERT_TRUE(screen.view->deleteDialog());
    EXPECT_EQ(screen.view->deleteDialog()->fields().confirmTitle, QStringLiteral("Delete"));
    EXPECT_TRUE(screen.view->deleteDialog()->fields().destructive);
    test::tap(screen.view->deleteDialog()->confirmButton()->button());
    // Closed before the service answers; meanwhile the delete button waits and the sign-out is off.
    EXPECT_FALSE(screen.view->deleteDialog());
    ASSERT_TRUE(screen.view->model()->deletingAccount());
    EXPECT_TRUE(screen.deleteButton()->isLoading());
    EXPECT_EQ(screen.deleteButton()->button()->title(), QStringLiteral("Deleting account…"));
    EXPECT_FALSE(screen.signOutButton()->isEnabled());
    // A press during a running deletion must do nothing. No dialog opens, and the full journal
    // list compared further down still holds a single requested line.
    test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
    EXPECT_FALSE(screen.view->deleteDialog());

    ASSERT_TRUE(test::waitUntil([&] { return !screen.view->model()->deletingAccount(); }, 10s));
    // The order is part of the check: the screen's two lines come first, then the status, then the
    // reason. The service's own message goes to the journal, while the toast shows the app's
    // general text.
    EXPECT_EQ(Account::deletionEntries(),
              (QStringList {QStringLiteral("[auth] account_delete_requested"), QStringLiteral("[auth] account_delete_confirmed"),
                            QStringLiteral("[auth] account_delete_http_status status=500"),
                            QStringLiteral("[auth] account_delete_server_fail reason=Deletion is not possible now")}));
    EXPECT_EQ(screen.view->model()->toast()->value(), QStringLiteral("Failed to delete account"));
    EXPECT_TRUE(screen.fixture.account().session());
    EXPECT_TRUE(screen.signedInShown());
    EXPECT_TRUE(screen.signOutButton()->isEnabled());
    EXPECT_TRUE(screen.deleteButton()->isEnabled());
    EXPECT_FALSE(screen.deleteButton()->isLoading());
    EXPECT_EQ(screen.backs, 0);
    // The toast's time runs on the manual clock, so it stays up however long the test takes and
    // disappears once two seconds are advanced.
    screen.clock.advance(2s);
    EXPECT_EQ(screen.view->model()->toast()->value(), std::nullopt);
}

TEST(KelvraAccountViewTest, CancellingTheDeletionWritesOnlyTheRequest)
{
    Account screen;
    screen.open();
    // Both ways of leaving the dialog run on the same screen, so the journal gathers one requested
    // line for each round, two in all.
    for (const char* way : {"cancel button", "backdrop"}) {
        SCOPED_TRACE(way);
        test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
        KelvraConfirmDialog* dialog = screen.view->deleteDialog();
        ASSERT_TRUE(dialog);
        if (QLatin1String(way) == QLatin1String("cancel button")) {
            test::tap(dialog->cancelButton());
        } else {
            // Taps the dialog widget itself near its corner, which counts as the backdrop around
            // the message and closes the dialog like a cancel.
            test::tap(dialog, QPoint(5, 5));
        }
        EXPECT_FALSE(screen.view->deleteDialog());
    }
    // Lets pending work finish first. Without it, a request sent by mistake could still be on its
    // way when the server's count is compared with 0.
    ASSERT_TRUE(test::waitUntilIdle());
    EXPECT_EQ(Account::deletionEntries(),
              (QStringList {QStringLiteral("[auth] account_delete_requested"), QStringLiteral("[auth] account_delete_requested")}));
    EXPECT_EQ(screen.fixture.server.count(test::kDeleteAccountPath), 0);
    EXPECT_TRUE(screen.fixture.account().session());
}

TEST(KelvraAccountViewTest, ADeletionGoesBackSignedOut)
{
    Account screen;
    screen.open();
    // A success without content: the status alone has to be enough for the deletion to count as
    // done.
    screen.fixture.server.on("DELETE", test::kDeleteAccountPath, test::FixtureResponse::json(204, {}));
    test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
    test::tap(screen.view->deleteDialog()->confirmButton()->button());
    ASSERT_TRUE(test::waitUntil([&] { return screen.backs == 1; }, 10s));
    EXPECT_FALSE(screen.fixture.account().session());
    // The local clearing is logged last, after the server's success. Since backs is already 1 at
    // this point, the whole sequence has to be complete by the time the host is told to go back.
    EXPECT_EQ(Account::deletionEntries(),
              (QStringList {QStringLiteral("[auth] account_delete_requested"), QStringLiteral("[auth] account_delete_confirmed"),
                            QStringLiteral("[auth] account_delete_http_status status=204"),
                            QStringLiteral("[auth] account_delete_server_success"),
                            QStringLiteral("[auth] account_delete_local_clear_done")}));
    EXPECT_EQ(screen.view->model()->toast()->value(), std::nullopt);
}

// All languages share one account, so each round has to end signed in. The deletion is answered
// with 500 and the sign-out is cancelled for that reason, and the real sign-out waits until the
// loop is over.
TEST(KelvraAccountViewTest, Pictures)
{
    Account screen;
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        screen.open(language);
        test::renderScreen(*screen.view, language, QStringLiteral("account-signed-in"));
        test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
        test::renderScreen(*screen.view, language, QStringLiteral("account-delete-dialog"));
        test::tap(screen.view->deleteDialog()->cancelButton());

        test::FixtureResponse slow = test::FixtureResponse::json(500, R"({"message":"later"})");
        // Half a second without an answer leaves time to draw the screen while the deletion is
        // still running.
        slow.delay = 500ms;
        screen.fixture.server.on("DELETE", test::kDeleteAccountPath, slow);
        test::press(*screen.view, QStringLiteral("kelvra.account.delete"));
        test::tap(screen.view->deleteDialog()->confirmButton()->button());
        test::renderScreen(*screen.view, language, QStringLiteral("account-deleting"));
        ASSERT_TRUE(test::waitUntil([&] { return !screen.view->model()->deletingAccount(); }, 10s));
        // The end of the deletion starts visual changes; drawing before they settle would give a
        // picture that differs from run to run. The manual clock is not advanced, so the toast's
        // time does not run out before the picture.
        ASSERT_TRUE(test::waitForAnimations(*screen.view));
        test::renderScreen(*screen.view, language, QStringLiteral("account-delete-failed"));

        test::press(*screen.view, QStringLiteral("kelvra.account.signOut"));
        ASSERT_TRUE(screen.view->signOutDialog());
        test::renderScreen(*screen.view, language, QStringLiteral("account-sign-out-dialog"));
        screen.signOutDialogButton(QStringLiteral("kelvra.account.signOutCancel"))->click();
    }
    // Done once, after the last signed-in picture. The views opened in the second loop are then
    // built over a store without a session.
    test::await(screen.fixture.account().signOut());
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        screen.open(language);
        test::renderScreen(*screen.view, language, QStringLiteral("account-signed-out"));
    }
}

} // namespace
} // namespace kelvra
