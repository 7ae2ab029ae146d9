// Pictures of the engine window in English, Arabic and Japanese: each sidebar state and page,
// the location alert and each import confirmation, in test-output/engine/.

#include "Library/core/Variant.h"
#include "MacLibrary/MainViewModel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/SidebarView.h"
#include "tests/engine_window/EngineWindowTestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QCoroTask>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Finds the alert through the application, since the window hands out no pointer to it. Hidden
// boxes are skipped, so one that was already dismissed is not taken for the next.
QMessageBox* shownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void saveAlert(const QString& name, const QString& language)
{
    ASSERT_TRUE(settle([] { return shownAlert() != nullptr; }));
    QMessageBox* box = shownAlert();
    const QImage image = savePicture(*box, name, language);
    EXPECT_FALSE(image.isNull());
    // Dismissed before returning; the next call would otherwise find this box still visible and
    // save it under the wrong name.
    box->reject();
    QApplication::processEvents();
}

class EngineWindowPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineWindowPictures, SidebarStatesPagesAndAlerts)
{
    const QString language = QString::fromLatin1(GetParam());
    // Comes before the fixture, so the window's texts are created in this language.
    useSystemLanguage(language);
    WindowFixture fixture;
    MainView& view = fixture.open(QSize(820, 560));
    savePicture(fixture.window(), QStringLiteral("window-no-profile"), language);

    fixture.loadProfile(TunnelStatus::connected);
    fixture.peer.sendGroups({ engineGroup(QStringLiteral("proxy"), QStringLiteral("fra-1"),
        { member(QStringLiteral("fra-1"), 84), member(QStringLiteral("ams-2"), 212), member(QStringLiteral("direct"), 0, QStringLiteral("direct")) }) });
    fixture.environments.connectCommandClient();
    // The groups row appears once the client has received the groups. The loop below selects every
    // page, so it must not start before that row exists.
    ASSERT_TRUE(settle([&] { return view.sidebar().pages().contains(NavigationPage::groups); }));
    fixture.environments.setToolsBadgeCount(2);
    for (NavigationPage page : NavigationPages::allCases()) {
        view.model().setSelection(page);
        // The selection is set in the model and reaches the sidebar later. Waiting for the
        // highlight and then for idle keeps the previous page out of the picture.
        ASSERT_TRUE(settle([&] { return view.sidebar().localSelection() == page; }));
        ASSERT_TRUE(waitUntilIdle());
        savePicture(fixture.window(), QStringLiteral("window-connected-") + NavigationPages::englishTitle(page).toLower(), language);
    }

    fixture.peer.setTunnelStatus(TunnelStatus::disconnected);
    // The connections row goes away with the tunnel, so its absence shows that the new status has
    // reached the sidebar.
    ASSERT_TRUE(settle([&] { return !view.sidebar().pages().contains(NavigationPage::connections); }));
    savePicture(fixture.window(), QStringLiteral("window-disconnected"), language);

    // Names a folder other than the one the test runs from, which brings up the location alert. A
    // timeout in `saveAlert` leaves only that function, so the variable is unset in that case too.
    qputenv("KELVRA_INSTALL_DIR", "/opt/kelvra-elsewhere");
    view.model().checkApplicationLocation();
    saveAlert(QStringLiteral("alert-location"), language);
    qunsetenv("KELVRA_INSTALL_DIR");

    ZovavuProfileContent content;
    content.name = QStringLiteral("Office");
    content.config = QStringLiteral("{}");
    view.model().setImportProfile(content);
    saveAlert(QStringLiteral("alert-import-profile"), language);
    view.model().setImportRemoteProfile(ZovavuRemoteProfileImportLink {
        QStringLiteral("Office"), QStringLiteral("https://cfg.example.org/office.json"), QStringLiteral("cfg.example.org") });
    saveAlert(QStringLiteral("alert-import-remote-profile"), language);
}

TEST_P(EngineWindowPictures, WhileTheConfigurationLoads)
{
    const QString language = QString::fromLatin1(GetParam());
    useSystemLanguage(language);
    WindowFixture fixture;
    MainView& view = fixture.open(QSize(820, 560));
    QCoro::waitFor(ExtensionProfile::install());
    // Must come before `reload`: the status request then stays unanswered and the loading state
    // holds while the picture is taken.
    fixture.peer.hang(QStringLiteral("tunnel.status"));
    fixture.environments.reload();
    ASSERT_EQ(view.sidebar().content(), SidebarView::Content::loading);
    savePicture(fixture.window(), QStringLiteral("window-loading"), language);
}

// Each language runs both tests above, which makes six runs.
INSTANTIATE_TEST_SUITE_P(Languages, EngineWindowPictures, ::testing::Values("en", "ar", "ja"));

} // namespace
} // namespace kelvra::test
