// A new user's main road through the assembled program, against the demo service: the home
// reaches Connect on the public catalog, sign-in with the code the service prints, the region
// picker with its list filling the sheet, a pick, the VPN disclosure at the first Connect,
// a real tunnel in kelvra-system, Disconnect, sign-out, and Connect offered again as after a
// fresh start. The desktop's SIGTERM then ends the program with status 0 and the tunnel
// host with it.

#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "tests/scenarios/ScenarioChecks.h"
#include "tests/scenarios/ScenarioProgram.h"
#include "tests/scenarios/ScenarioSteps.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

const QString kEmail = QStringLiteral("new.user@example.com");

void typeInto(const QString& field, const QString& text)
{
    auto* edit = waitForShown<QLineEdit>(field);
    ASSERT_NE(edit, nullptr) << field.toStdString();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// The tiles of the picker that the user sees whole inside the list.
int wholeTilesInView(KelvraRegionView& picker)
{
    auto* list = picker.findChild<QScrollArea*>(QStringLiteral("kelvra.region.list"));
    if (!list) {
        return 0;
    }
    const QRect viewport = list->viewport()->rect();
    int whole = 0;
    for (KelvraRegionTile* tile : picker.tiles()) {
        const QRect inViewport(tile->mapTo(list->viewport(), QPoint(0, 0)), tile->size());
        whole += tile->isVisible() && viewport.contains(inViewport) ? 1 : 0;
    }
    return whole;
}

void signIn(ScenarioProgram& program)
{
    click(waitForShown(QStringLiteral("kelvra.account.open")));
    click(waitForShown(QStringLiteral("kelvra.account.signIn")));
    typeInto(QStringLiteral("kelvra.auth.email"), kEmail);
    click(shown(QStringLiteral("kelvra.auth.requestCode")));
    const QString code = program.service().codeFor(kEmail, 15s);
    ASSERT_EQ(code.size(), 6) << program.service().output().toStdString();
    typeInto(QStringLiteral("kelvra.auth.code"), code);
    click(shown(QStringLiteral("kelvra.auth.confirm")));
    // Signed in, the account screen shows the address.
    auto* email = waitForShown(QStringLiteral("kelvra.account.email"), 20s);
    ASSERT_NE(email, nullptr);
    EXPECT_TRUE(visibleTexts(email).contains(kEmail)) << visibleTexts(email).join(QLatin1Char('|')).toStdString();
    QTest::keyClick(email->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.sheet.account")); }));
}

TEST(HomeScenario, FirstStartSignInPickConnectDisconnectSignOutAndConnectAgain)
{
    ScenarioProgram program;
    ASSERT_TRUE(program.started());
    KelvraHomeView& home = program.home();
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 120s)) << home.connectButton()->accessibleName().toStdString();
    saveWindowPng(&home, QStringLiteral("home-first-start"));

    signIn(program);
    // The account's regions replace the public ones and a profile is prepared for them.
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 120s)) << home.connectButton()->accessibleName().toStdString();

    // The picker opens from the status card; its list fills the sheet.
    click(waitForShown(QStringLiteral("kelvra.region.open")));
    auto* sheet = waitForShown<KelvraSizedSheet>(QStringLiteral("kelvra.sheet.region"));
    ASSERT_NE(sheet, nullptr);
    auto* picker = qobject_cast<KelvraRegionView*>(sheet->content());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picker->tiles().size() >= 5; }));
    EXPECT_EQ(picker->geometry(), sheet->rect());
    EXPECT_GE(wholeTilesInView(*picker), 5) << "the list shows its rows, not a row and a half";
    saveWindowPng(sheet, QStringLiteral("region-picker-in-its-sheet"));

    // A pick of another region closes the picker and shows that region on the home.
    const QString current = KelvraRegionManager::shared().selectedRegion().value_or(KelvraRegionItem()).server.id;
    const QString other = current == QLatin1String("nl-1") ? QStringLiteral("de-2") : QStringLiteral("nl-1");
    click(picker->tile(other));
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.sheet.region")); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return home.statusCard()->displayedRegion().value_or(KelvraRegionItem()).server.id == other; }));
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 60s));

    // The first Connect asks for the disclosure; accepting it connects through kelvra-system.
    click(home.connectButton());
    click(waitForShown(QStringLiteral("kelvra.disclosure.accept")));
    ASSERT_TRUE(waitUntil([&] { return offersDisconnect(home); }, 60s)) << home.connectButton()->accessibleName().toStdString();
    EXPECT_EQ(home.statusCard()->statusTitle()->text(), QStringLiteral("Connected"));
    saveWindowPng(&home, QStringLiteral("home-connected"));

    click(home.connectButton());
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 60s)) << home.connectButton()->accessibleName().toStdString();

    // Sign-out: the home reaches Connect on the public catalog, as after a fresh start.
    click(waitForShown(QStringLiteral("kelvra.account.open")));
    click(waitForShown(QStringLiteral("kelvra.account.signOut")));
    click(waitForShown(QStringLiteral("kelvra.account.signOutConfirm")));
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.account.email")); }, 20s));
    if (QWidget* account = shown(QStringLiteral("kelvra.sheet.account"))) {
        QTest::keyClick(account, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 120s)) << home.connectButton()->accessibleName().toStdString();
    saveWindowPng(&home, QStringLiteral("home-after-sign-out"));

    // Connected again, the desktop's signal to end takes the tunnel host with the program.
    click(home.connectButton());
    ASSERT_TRUE(waitUntil([&] { return offersDisconnect(home); }, 60s)) << home.connectButton()->accessibleName().toStdString();
    ASSERT_FALSE(programChildrenOfThisHome().isEmpty()) << "the tunnel host runs";
    ::raise(SIGTERM);
    EXPECT_EQ(program.runUntilEnd(), 0);
    EXPECT_TRUE(waitUntil([] { return programChildrenOfThisHome().isEmpty(); }, 10s)) << "a tunnel host or probe child was left";
}

} // namespace
} // namespace kelvra::test
