// Pictures of every dashboard state in English, Arabic and Japanese, for a person to look
// at: the installation forms, loading, disconnected, connected with every card, the remote
// spinner and grid, the mode tabs and menu, the cards sheet and the runtime label.

#include "ApplicationLibrary/dashboard/CardManagementSheet.h"
#include "ApplicationLibrary/dashboard/ClashModeCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/RemoteDashboardView.h"
#include "ApplicationLibrary/dashboard/StartStopButton.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Puts the dashboard into its states one after another and saves a picture of each, with the whole
// suite repeated per language. The scripted peer supplies fixed engine figures, modes and a proxy
// state, so the cards have something to show. Each picture is taken after settle() has seen the
// wanted state, and mostly after drain() has let the layout catch up. The checks are about
// reaching a state; how it looks is left to the person viewing the files.
ZovavuStatusMessage engineFigures()
{
    ZovavuStatusMessage status;
    // 23 MiB plus 400 KiB is 24,526,848 bytes, about 23.4 MiB, so the picture shows a figure that
    // is not a round number.
    status.memory = 23 * 1024 * 1024 + 400 * 1024;
    status.goroutines = 14;
    status.trafficAvailable = false;
    return status;
}

class PicturesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        resetDashboardState();
        // Chosen before a test builds its widgets, so their texts are looked up in the right
        // language.
        useSystemLanguage(QLatin1String(GetParam()));
        Variant::useSystemExtension = true;
        // Qt reads a single ampersand in button and label texts as a shortcut mark, so this name
        // shows in the pictures whether it is displayed literally.
        storeProfile(QStringLiteral("Home & Office"));
        fixture.peer.sendStatus(engineFigures());
        fixture.peer.sendClashModes({ QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct") }, QStringLiteral("Rule"));
        fixture.peer.answer(QStringLiteral("command.getSystemProxyStatus"), { { "available", true }, { "enabled", true } });
    }
    void TearDown() override
    {
        SystemExtension::shared().resetInstalled();
        // The language outlives the test, so it is put back to English for whatever runs next.
        useSystemLanguage(QStringLiteral("en"));
    }
    void save(const char* name) { savePicture(fixture.window(), QLatin1String(name), QLatin1String(GetParam())); }

    DashboardFixture fixture;
};

} // namespace

TEST_P(PicturesTest, pageStates)
{
    SystemExtension::shared().setInstalled(false);
    auto* page = new DashboardView(fixture.environments);
    fixture.host(page, QSize(720, 560));
    ASSERT_TRUE(settle([&] { return page->content() == DashboardView::Content::installSystemExtension; }));
    save("install-host");

    SystemExtension::shared().resetInstalled();
    SystemExtension::shared().setInstalled(true);
    // The changed installed state is picked up by a reload, which moves the page from the first
    // form to the second.
    page->coordinator()->reload();
    ASSERT_TRUE(settle([&] { return page->content() == DashboardView::Content::installProfile; }));
    save("install-configuration");

    fixture.loadProfile(TunnelStatus::disconnected);
    ASSERT_TRUE(settle([&] { return page->content() == DashboardView::Content::active; }));
    drain();
    save("disconnected");

    fixture.setStatus(TunnelStatus::connected, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(settle([&] { return page->coordinator()->systemProxyAvailable(); }));
    // The proxy state and the engine's figures arrive by separate ways, so both are waited for;
    // otherwise a card could be pictured without its values.
    ASSERT_TRUE(settle([&] { return fixture.environments.commandClient()->status().has_value(); }));
    // Connected shows more cards than disconnected, so the window is made taller to fit them.
    fixture.window().resize(720, 900);
    drain();
    save("connected");
}

TEST_P(PicturesTest, loadingAndRemote)
{
    DashboardCardConfiguration configuration;
    ASSERT_TRUE(settle([&] { return !configuration.isLoading(); }));
    // Closed before the view is created, so there is nothing to connect to and the spinner stays
    // for its picture.
    fixture.peer.close();
    auto* remote = new RemoteDashboardView(fixture.environments, fixture.environments.commandClient(), &configuration);
    fixture.host(remote, QSize(720, 560));
    ASSERT_TRUE(remote->showsProgress());
    save("remote-waiting");
    fixture.peer.listen();
    fixture.environments.connectCommandClient();
    // Allows 8 seconds instead of the usual 3 for the connection to come up.
    ASSERT_TRUE(settle([&] { return !remote->showsProgress(); }, 8000));
    ASSERT_TRUE(settle([&] { return fixture.environments.commandClient()->status().has_value(); }));
    drain();
    save("remote-grid");
}

TEST_P(PicturesTest, modeTabsAndMenu)
{
    auto* card = new ClashModeCard(fixture.environments.commandClient());
    fixture.host(card, QSize(520, 130));
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(settle([&] { return card->isVisible() && card->showsTabs(); }));
    drain();
    save("mode-tabs");
    // Shrinking the width from 520 to 180 leaves too little room for three tabs, and the card
    // changes to its menu.
    fixture.window().resize(180, 130);
    ASSERT_TRUE(settle([&] { return !card->showsTabs(); }));
    drain();
    save("mode-menu");
}

TEST_P(PicturesTest, cardSheetAndRuntime)
{
    // Stored before the sheet is built, so it opens with two cards switched on and the others off.
    SharedPreferences::enabledDashboardCards.set({ QStringLiteral("status"), QStringLiteral("profile") });
    auto* sheet = new CardManagementSheet;
    fixture.host(sheet, QSize(420, 460));
    ASSERT_TRUE(settle([&] { return !sheet->showsProgress(); }));
    drain();
    save("card-sheet");

    fixture.loadProfile(TunnelStatus::connected);
    // 3725 seconds ago is 1 hour, 2 minutes and 5 seconds, so the runtime label has hours, minutes
    // and seconds to show.
    fixture.setStatus(TunnelStatus::connected, QDateTime::currentDateTimeUtc().addSecs(-3725));
    auto* button = new StartStopButton(fixture.environments, false);
    fixture.host(button, QSize(160, 44));
    ASSERT_TRUE(settle([&] { return button->runtimeLabel()->isVisible(); }));
    save("runtime");
}

// Each test runs once per language. The four tests save 10 pictures together, so a full run gives
// 30, and Arabic also shows the right-to-left layout.
INSTANTIATE_TEST_SUITE_P(Languages, PicturesTest, ::testing::Values("en", "ar", "ja"));

} // namespace kelvra::test
