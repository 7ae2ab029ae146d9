// Update manager: the website address is a setting, the start-up check changes nothing.

#include "ApplicationLibrary/foundation/UpdateManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Takes the place of the browser. QDesktopServices calls a handler's slot by name, which is why
// this is a QObject with a slot and the file ends by including its moc output.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(UpdateManagerTest, WebsiteComesFromEnvironmentThenUserDefaultThenBuiltIn)
{
    struct Case {
        const char* name;
        QString environment;
        QString stored;
        QString expected;
    };
    const QString builtIn = QStringLiteral("https://kelvra.holvrenta.com/");
    const QList<Case> cases = {
        { "nothing set", {}, {}, builtIn },
        { "user default", {}, QStringLiteral("https://stored.example/kelvra"), QStringLiteral("https://stored.example/kelvra") },
        { "environment wins", QStringLiteral("https://env.example/"), QStringLiteral("https://stored.example/"),
            QStringLiteral("https://env.example/") },
        { "not a web address is ignored", QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"), builtIn },
        { "no host is ignored", QStringLiteral("https://"), {}, builtIn },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // On Unix an empty entry leaves the variable set but empty, so the first two cases also
        // show that an empty value counts as unset.
        qputenv("KELVRA_WEBSITE_URL", entry.environment.toUtf8());
        // The setting outlives a case, so a case without one must remove what an earlier case
        // stored.
        if (entry.stored.isEmpty()) {
            UserDefaults::standard().remove(UpdateManager::websiteKey);
        } else {
            UserDefaults::standard().set(UpdateManager::websiteKey, entry.stored);
        }
        EXPECT_EQ(UpdateManager::websiteURL().toString(), entry.expected);
    }
    qunsetenv("KELVRA_WEBSITE_URL");
}

TEST(UpdateManagerTest, OpenWebsiteOpensTheAddressAndTheCheckChangesNothing)
{
    OpenedUrls opened;
    // Catches https addresses before they reach the system, so the test opens no browser and can
    // count the calls. The website address must be an https one for this to work.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    UpdateManager manager;
    const bool show = SharedPreferences::showMenuBarExtra.get();
    const QString cached = SharedPreferences::cachedUpdateInfo.get();
    test::await(manager.checkOnStartup());
    EXPECT_EQ(SharedPreferences::showMenuBarExtra.get(), show);
    EXPECT_EQ(SharedPreferences::cachedUpdateInfo.get(), cached);
    // Checked before openWebsite(), so an address opened by the start-up check can't be mistaken
    // for the requested one.
    EXPECT_TRUE(opened.urls.isEmpty());
    manager.openWebsite();
    EXPECT_EQ(opened.urls, (QList<QUrl> { UpdateManager::websiteURL() }));
    // opened is gone after this test, so the scheme goes back to the system first.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

} // namespace
} // namespace kelvra

#include "UpdateManagerTest.moc"
