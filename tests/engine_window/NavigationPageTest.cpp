// Pure cases of the engine window: page names, raw values and availability, the screenshot
// height, URL handling of the window's model, and its word table.

#include "ApplicationLibrary/engine/EngineWindowWords.h"
#include "ApplicationLibrary/engine/GlobalChecksModifier.h"
#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/ZovavuProfileContent.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "tests/engine_window/EngineWindowTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

// Surrounding white space and letter case are ignored, but the rest must be a whole page name: "
// Logs\n" gives logs, while "log" and "dash board" give nothing. A raw value written as text, such
// as "3", is not a name either.
TEST(NavigationPageTest, PagesFromScreenshotNames)
{
    const struct {
        const char* name;
        std::optional<NavigationPage> page;
    } cases[] = {
        { " Logs\n", NavigationPage::logs },
        { "CONNECTIONS", NavigationPage::connections },
        { "\tsettings ", NavigationPage::settings },
        { "dashboard", NavigationPage::dashboard },
        { "log", std::nullopt },
        { "", std::nullopt },
        { "3", std::nullopt },
        { "dash board", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(NavigationPages::fromScreenshotName(QString::fromUtf8(entry.name)), entry.page);
    }
}

TEST(NavigationPageTest, RawValuesAndOrders)
{
    // The raw values run from 0 to 5 without a gap in the order of allCases(), so 6 and -1 are the
    // nearest values outside the range and must give no page instead of a wrong one.
    EXPECT_EQ(NavigationPages::fromRawValue(0), NavigationPage::dashboard);
    EXPECT_EQ(NavigationPages::fromRawValue(5), NavigationPage::settings);
    EXPECT_EQ(NavigationPages::fromRawValue(6), std::nullopt);
    EXPECT_EQ(NavigationPages::fromRawValue(-1), std::nullopt);
    EXPECT_EQ(NavigationPages::allCases(), (QList<NavigationPage> { NavigationPage::dashboard, NavigationPage::groups,
                                               NavigationPage::connections, NavigationPage::logs, NavigationPage::tools,
                                               NavigationPage::settings }));
    EXPECT_EQ(NavigationPages::toolPages(),
        (QList<NavigationPage> { NavigationPage::logs, NavigationPage::tools, NavigationPage::settings }));
}

TEST(NavigationPageTest, AvailabilityByProfileStatus)
{
    // Only groups and connections depend on the tunnel, and only a running one offers them.
    for (NavigationPage page : NavigationPages::allCases()) {
        const bool live = page == NavigationPage::groups || page == NavigationPage::connections;
        SCOPED_TRACE(NavigationPages::englishTitle(page).toStdString());
        // No status at all, as when no profile is loaded, counts like a tunnel that is not
        // running.
        EXPECT_EQ(NavigationPages::isAvailable(page, std::nullopt), !live);
        for (int raw = 0; raw <= 5; ++raw) {
            // Raw statuses 3 and 4 are the running ones. For groups, the loop therefore expects
            // false at 0, 1, 2 and 5 and true at 3 and 4; for logs it expects true at all six.
            const bool running = raw == 3 || raw == 4;
            EXPECT_EQ(NavigationPages::isAvailable(page, tunnelStatus(raw)), !live || running) << "status " << raw;
        }
    }
}

TEST(NavigationPageTest, ScreenshotWindowHeight)
{
    // The pixel text wins and is divided by the scale; the point text is used as it stands only
    // when the pixels are unusable; otherwise 1000 pixels are divided by the scale. So " 900\n" at
    // scale 2 gives 450 although 300 points are present, "-5" falls through to 640 points, and
    // "tall" with "0" falls through to 1000 / 2 = 500. Infinity and NaN parse as numbers but are
    // refused like other unusable text.
    const struct {
        qreal scale;
        std::optional<QString> pixels;
        std::optional<QString> points;
        double height;
    } cases[] = {
        { 2, QStringLiteral("1600"), std::nullopt, 800 },
        { 2, std::nullopt, std::nullopt, 500 },
        { 1, std::nullopt, std::nullopt, 1000 },
        { 0.5, std::nullopt, std::nullopt, 1000 }, // a scale under 1 counts as 1
        { 2, QStringLiteral(" 900\n"), QStringLiteral("300"), 450 },
        { 2, QStringLiteral("-5"), QStringLiteral("640"), 640 },
        { 2, QStringLiteral("tall"), QStringLiteral("0"), 500 },
        { 1, QStringLiteral("inf"), QStringLiteral("nan"), 1000 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.pixels.value_or(QStringLiteral("-")).toStdString() + " / " + entry.points.value_or(QStringLiteral("-")).toStdString());
        EXPECT_DOUBLE_EQ(MainView::screenshotWindowHeight(entry.scale, entry.pixels, entry.points), entry.height);
    }
}

// The file is flushed and closed when the local QFile goes out of scope, so the returned path
// names a complete profile. It stays valid as long as the caller's temporary directory. The open
// is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
QString profileFile(const QTemporaryDir& dir, const QString& name, const QString& profileName)
{
    ZovavuProfileContent content;
    content.name = profileName;
    content.config = QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}");
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.encode());
    return path;
}

TEST(MainViewModelTest, HandledURLs)
{
    QTemporaryDir dir;
    const QString link = ZovavuBuildRemoteProfileImportLink(QStringLiteral("Office"), QStringLiteral("https://profiles.example.com/a.json"));
    // The replacement works on a copy, so the valid link above stays as it is for its own row.
    const QString upper = QString(link).replace(QStringLiteral("import-remote-profile"), QStringLiteral("IMPORT-REMOTE-PROFILE"));
    const QString lowerFile = QUrl::fromLocalFile(profileFile(dir, QStringLiteral("home.bpf"), QStringLiteral("Home"))).toString();
    const QString upperFile = QUrl::fromLocalFile(profileFile(dir, QStringLiteral("work.BPF"), QStringLiteral("Work"))).toString();
    // This link's path ends in ".bpf", yet it must be taken as a remote import: the extension
    // alone does not make a URL a profile file.
    const QString linkWithBpfPath = QStringLiteral("kelvra://import-remote-profile/x.bpf?url=https%3A%2F%2Fa.example%2Fp#P");

    const struct {
        QString url;
        bool remote;
        std::optional<QString> profile;
        QString alert;
    } cases[] = {
        { link, true, std::nullopt, QString() },
        { linkWithBpfPath, true, std::nullopt, QString() },
        { upper, false, std::nullopt, QStringLiteral("Handled unknown URL ") + upper },
        { lowerFile, false, QStringLiteral("Home"), QString() },
        { upperFile, false, std::nullopt, QStringLiteral("Handled unknown URL ") + upperFile },
        { QStringLiteral("https://example.com/a.json"), false, std::nullopt, QStringLiteral("Handled unknown URL https://example.com/a.json") },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url.toStdString());
        // Each row gets a new model, so a request or alert from one URL cannot satisfy the checks
        // of the next.
        MainViewModel model(NavigationPage::dashboard);
        model.handleURL(entry.url);
        // A link is parsed within the call and can be checked at once, while a profile file is
        // read in the background, so only that case has to be waited for.
        EXPECT_EQ(model.importRemoteProfile().has_value(), entry.remote);
        if (entry.profile) {
            ASSERT_TRUE(settle([&] { return model.importProfile().has_value(); }));
            EXPECT_EQ(model.importProfile()->name, *entry.profile);
        } else {
            EXPECT_FALSE(model.importProfile());
        }
        // An empty expected text stands for no alert at all.
        EXPECT_EQ(model.alert() ? model.alert()->message : QString(), entry.alert);
        // Handling a URL only stores the request; the page does not change before the user has
        // confirmed it.
        EXPECT_EQ(model.selection(), NavigationPage::dashboard);
    }
}

TEST(MainViewModelTest, InvalidLinkClearsThePendingOneAndAlerts)
{
    MainViewModel model(NavigationPage::logs);
    model.handleURL(ZovavuBuildRemoteProfileImportLink(QStringLiteral("A"), QStringLiteral("https://a.example/p")));
    ASSERT_TRUE(model.importRemoteProfile());
    EXPECT_FALSE(model.alert());
    EXPECT_EQ(model.importRemoteProfile()->host, QStringLiteral("a.example"));

    model.handleURL(QStringLiteral("kelvra://import-remote-profile?url=ftp%3A%2F%2Fa.example%2Fp#A"));
    EXPECT_FALSE(model.importRemoteProfile());
    ASSERT_TRUE(model.alert());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to parse remote profile import link"));
    EXPECT_EQ(model.selection(), NavigationPage::logs);
}

TEST(MainViewModelTest, ProfileFileOverTheLimitIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bpf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing gives the file its length, one byte over the limit, without writing the content.
    // The alert title is the general one for a failed import.
    ASSERT_TRUE(file.resize(ZovavuProfileContent::maximumSize + 1));
    file.close();
    MainViewModel model(NavigationPage::dashboard);
    model.handleURL(QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(settle([&] { return model.alert().has_value(); }));
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to import profile from URL"));
    EXPECT_FALSE(model.importProfile());
}

// A ".bpf" path handed to the program may be a pipe: reading it must end in an alert at
// once, not hold one of the few worker threads until someone writes to it.
TEST(MainViewModelTest, AProfilePathThatIsAPipeIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.bpf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    MainViewModel model(NavigationPage::dashboard);
    model.handleURL(QUrl::fromLocalFile(path).toString());
    // The result is kept instead of asserted here, because a failed ASSERT would return before the
    // pipe is released below. Opening the write end with O_NONBLOCK cannot block the test: with no
    // reader it fails at once, and with one it succeeds, and closing it gives that reader end of
    // file.
    const bool alerted = settle([&] { return model.alert().has_value(); }, 10000);
    // Lets a reader that still waits on the pipe go, so the test ends either way.
    if (const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) {
        ::close(writer);
    }
    ASSERT_TRUE(alerted) << "the import waits on the pipe for a writer";
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to import profile from URL"));
    EXPECT_FALSE(model.importProfile());
}

TEST(GlobalChecksTest, DocumentationOpensOnlyWebLinks)
{
    EXPECT_TRUE(GlobalChecksModifier::documentationURL(QStringLiteral("https://docs.example.com/migration#dns")));
    EXPECT_TRUE(GlobalChecksModifier::documentationURL(QStringLiteral("http://docs.example.com/")));
    for (const char* link : { "file:///etc/passwd", "javascript:alert(1)", "ssh://host", "docs.example.com", "", "https://" }) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(GlobalChecksModifier::documentationURL(QString::fromUtf8(link)));
    }
}

TEST(EngineWindowWordsTest, EveryLanguageHasEveryText)
{
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        const QString raw = language.rawValue();
        if (raw == QLatin1String("en")) {
            continue;
        }
        SCOPED_TRACE(raw.toStdString());
        // The tables are read from the Qt resources built into the program, so a language without
        // a registered table fails at the open below.
        QFile file(QStringLiteral(":/Localization/%1.lproj/engine-window.json").arg(raw));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Unreadable JSON gives an empty object, so a broken table fails on the first text looked
        // up.
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString& text : EngineWindowWords::texts()) {
            ASSERT_TRUE(table.contains(text)) << text.toStdString();
            // A value that is not a string also turns into an empty text here, so the next check
            // covers both cases.
            const QString translated = table.value(text).toString();
            EXPECT_FALSE(translated.isEmpty());
            for (const QString& argument : { QStringLiteral("%1"), QStringLiteral("%2") }) {
                // Placeholders must match in both directions: a translation without the text's %1
                // would drop the value, and one with an extra %2 would show it unfilled. Their
                // order is free, since languages arrange sentences differently.
                EXPECT_EQ(text.contains(argument), translated.contains(argument)) << text.toStdString();
            }
        }
    }
}

} // namespace
} // namespace kelvra::test
