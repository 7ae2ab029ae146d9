// The Core and App settings pages: sizes of known folders, destroying the working directory
// (confirmed, under a running tunnel, failing half way, through the helper), the language
// choice and what a restart makes of it, the autostart entry, the tray rows, the cache, the
// terminal appearance section and the installation sections. Every state is rendered for a
// person to look at.

#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/SelectableValueText.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraPreferredLanguages.h"
#include "ApplicationLibrary/settings/AppView.h"
#include "ApplicationLibrary/settings/AppViewModel.h"
#include "ApplicationLibrary/settings/CoreView.h"
#include "ApplicationLibrary/settings/CoreViewModel.h"
#include "ApplicationLibrary/settings/FileSizeText.h"
#include "ApplicationLibrary/settings/LoginItem.h"
#include "ApplicationLibrary/settings/SettingsDirectories.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationView.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuVersion.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/UserDefaults.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/HelperServiceManager.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Searches the top-level windows, since an open alert is a window of its own, and gives back the
// first visible message box or null. With two boxes open the answer would depend on the order of
// Qt's list, so callers count on one alert at a time.
QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Grabs the page's window with its open alert drawn over it.
void saveAlertPicture(QWidget* page, const QString& name)
{
    settle();
    // The new size reaches the form's layout through the event loop, so the window has to settle
    // once more before it is grabbed.
    page->window()->resize(620, 760);
    settle();
    QMessageBox* box = openBox();
    if (!box) {
        // Marks the test as failed but lets it go on, so a missing alert does not keep the later
        // checks from running.
        ADD_FAILURE() << "no alert to draw for " << name.toStdString();
        return;
    }
    QImage image = page->window()->grab().toImage();
    QPainter painter(&image);
    const QPixmap alert = box->grab();
    // Centred across and placed at a third of the free height: an alert 160 high in a window of
    // 760 starts at (760 - 160) / 3 = 200.
    painter.drawPixmap((image.width() - alert.width()) / 2, (image.height() - alert.height()) / 3, alert);
    // Painting must be over before the image is handed on, because a painter still active on it
    // holds on to its pixels.
    painter.end();
    keepPicture(image, QStringLiteral("settings"), name);
}

// Presses the button whose text matches exactly and says whether there was one, so callers assert
// the result. The text is the one shown, which means a translated page needs the translated label.
bool clickAlertButton(const QString& label)
{
    QMessageBox* box = openBox();
    if (!box) {
        return false;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == label) {
            button->click();
            settle();
            // Leaves the loop at once, because the click may have closed the box whose buttons are
            // being walked.
            return true;
        }
    }
    return false;
}

// Looked up in the form shown now: a replaced form lingers until its deletion runs.
template <typename Page>
QString valueOf(Page* page, const QString& row)
{
    // No form, no such row and a row without a value text all give an empty string, so a
    // comparison with the expected text fails instead of crashing.
    if (!page->form()) {
        return {};
    }
    // `template` is required here because the type of `page` depends on the template parameter.
    QWidget* widget = page->form()->template findChild<QWidget*>(row);
    if (!widget) {
        return {};
    }
    auto* text = widget->findChild<SelectableValueText*>();
    return text ? text->value() : QString();
}

// Creates missing parent folders and fills the file with `bytes` letters. A failed open marks the
// test as failed but returns from this helper alone, so the caller carries on. The file is closed
// on return, so its size can be measured right away.
void writeFile(const QString& path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// A working directory of known files: one visible, one hidden, and a link to a big file
// outside it.
struct WorkingFiles {
    WorkingFiles()
    {
        directory = FilePath::workingDirectory();
        // Whatever an earlier test left would be added to the measured size, so the directory is
        // built anew.
        QDir(directory).removeRecursively();
        QDir().mkpath(directory);
        writeFile(directory + QStringLiteral("/a/visible"), 10000);
        writeFile(directory + QStringLiteral("/.hidden"), 20000);
        outside = home() + QStringLiteral("/outside-big");
        // Far above the limit of 1000000 that the size test sets, so a walk that followed the link
        // could not go unnoticed.
        writeFile(outside, 4000000);
        // The first argument is the target and the second the new link. Tests use the pair to see
        // that neither measuring nor clearing reaches through the link.
        QFile::link(outside, directory + QStringLiteral("/link"));
    }
    QString directory;
    QString outside;
};

// Gives the space taken on disk, not the length. `lstat` describes a link itself instead of its
// target, and `st_blocks` counts units of 512 bytes. On a file system with 4096 byte blocks a file
// of 10000 bytes takes three blocks, so 24 units or 12288 bytes. A failed call leaves the zeroed
// structure and gives 0.
qint64 allocated(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_blocks) * 512;
}

// The standard environment without its two ways out of the page, so pressing a button opens no
// folder and leads to no other page. A test that wants to see the navigation puts in its own
// function.
CoreViewModel::Environment coreEnvironment()
{
    CoreViewModel::Environment environment = CoreViewModel::Environment::standard();
    environment.navigate = {};
    environment.openFolder = {};
    return environment;
}

// Waits for the model to finish loading, for the size to arrive and for the form to exist. The
// three are separate conditions, and a test that read a row after the first alone could find no
// row or no size in it.
bool coreLoaded(CoreView* page)
{
    return waitUntil([&] { return !page->model()->isLoading() && page->model()->dataSizeLoaded() && page->form(); });
}

// Turns the process-wide beta flag on and puts back the value it found, not simply false, so
// scopes can be nested and a failed assertion that leaves the test early still restores it.
struct BetaScope {
    BetaScope() : saved(Variant::isBeta) { Variant::isBeta = true; }
    ~BetaScope() { Variant::isBeta = saved; }
    bool saved;
};

} // namespace

// ---- Core ----

TEST(CoreView, ShowsTheVersionAndASizeOfHiddenFilesButNoLinkedTarget)
{
    BetaScope beta;
    WorkingFiles files;
    // Stored before the page is built, so the switch has a value to load that the check below can
    // tell from off.
    SharedPreferences::disableDeprecatedWarnings.set(true);
    ScriptedTunnelControl door;
    auto* page = new CoreView(new CoreViewModel(door, coreEnvironment()));
    // Taken before waiting, to catch the page while it is still loading.
    savePicture(page, QStringLiteral("core-loading-en"), QSize(620, 760));
    ASSERT_TRUE(coreLoaded(page));

    EXPECT_EQ(valueOf(page, QStringLiteral("kelvra.settings.core.version")), ZovavuVersion());
    // The expected size adds the folder `a`, the two files and the link itself, each as allocated
    // on disk. The working directory's own entry is not part of the sum.
    const qint64 expected = allocated(files.directory + QStringLiteral("/a")) + allocated(files.directory + QStringLiteral("/a/visible"))
        + allocated(files.directory + QStringLiteral("/.hidden")) + allocated(files.directory + QStringLiteral("/link"));
    EXPECT_EQ(valueOf(page, QStringLiteral("kelvra.settings.core.dataSize")), fileSizeText(expected));
    // This checks the expectation itself: had the helper followed the link, the two sums could
    // agree and both be wrong.
    EXPECT_LT(expected, 1000000) << "the linked file outside must not count";
    // The switch shows the stored value, and showing it wrote nothing back.
    auto* warnings = page->findChild<ToggleSection*>(QStringLiteral("kelvra.settings.core.disableDeprecatedWarnings"));
    ASSERT_NE(warnings, nullptr);
    EXPECT_TRUE(warnings->isOn());
    // The store is changed behind the page while its switch still shows on. If showing the switch
    // wrote its value back, the store would turn true again while the events settle.
    SharedPreferences::disableDeprecatedWarnings.set(false);
    settle();
    EXPECT_FALSE(SharedPreferences::disableDeprecatedWarnings.get());
    warnings->toggle()->click();
    ASSERT_TRUE(waitUntil([] { return !SharedPreferences::disableDeprecatedWarnings.get(); }));
    // "Open" where the page owns the directory.
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("kelvra.settings.core.open")), nullptr);

    for (const QString& language : LanguageScope::renderLanguages()) {
        // The scope has to be in force before the page is built, and it ends after the page is
        // deleted at the bottom of the loop.
        LanguageScope scope(language);
        auto* localized = new CoreView(new CoreViewModel(door, coreEnvironment()));
        ASSERT_TRUE(coreLoaded(localized));
        savePicture(localized, QStringLiteral("core-loaded-") + language, QSize(620, 760));
        delete localized->window();
    }
    // `window()` gives the page itself or the window it was put into. Deleting that removes the
    // page in both cases.
    delete page->window();
}

TEST(CoreView, AnUnreadableEntryMakesTheSizeUnknown)
{
    WorkingFiles files;
    ScriptedTunnelControl door;
    CoreViewModel::Environment environment = coreEnvironment();
    // Reports failure for the one file and passes every other path to the real reader. A sum that
    // silently skipped the file would be too small, so the row has to say it does not know.
    environment.readStatus = [](const QString& path, struct stat& status) {
        return !path.endsWith(QStringLiteral("/visible")) && SettingsDirectories::readStatus(path, status);
    };
    auto* page = new CoreView(new CoreViewModel(door, environment));
    page->show();
    ASSERT_TRUE(coreLoaded(page));
    EXPECT_EQ(valueOf(page, QStringLiteral("kelvra.settings.core.dataSize")), QStringLiteral("Unknown"));
    delete page;
}

TEST(CoreView, DestroyWhileDisconnectedAsksFirstThenClearsAndReloads)
{
    WorkingFiles files;
    ScriptedTunnelControl door;
    // A profile that is present but disconnected leads to the plain confirmation. There is no
    // service to stop, which the check for zero `stop` calls near the end confirms.
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::disconnected);
    auto* page = new CoreView(new CoreViewModel(door, coreEnvironment()));
    page->show();
    ASSERT_TRUE(coreLoaded(page));

    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.destroy"))->click();
    settle();
    saveAlertPicture(page, QStringLiteral("core-confirm-destroy-en"));
    ASSERT_TRUE(clickAlertButton(QStringLiteral("Cancel")));
    // Cancelling must happen before anything is removed, so the file still stands.
    EXPECT_TRUE(QFile::exists(files.directory + QStringLiteral("/a/visible")));

    // A reload that knows the version at once ends inside the view's own handler, so the
    // changes are counted, not the state seen.
    int loadingChanges = 0;
    // Connected after the cancelled attempt, so the count covers the confirmed one alone.
    QObject::connect(page->model(), &BaseViewModel::isLoadingChanged, page, [&] { ++loadingChanges; });
    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.destroy"))->click();
    settle();
    ASSERT_TRUE(clickAlertButton(QStringLiteral("Destroy")));
    // The Hidden and System filters matter: without them `.hidden` or a link without a target
    // could remain and the directory would still pass for empty.
    ASSERT_TRUE(waitUntil([&] { return QDir(files.directory).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }));
    // Two changes are one full round, loading switched on and then off. Waiting for `coreLoaded`
    // as well makes sure the rebuilt form is there before its size row is read.
    ASSERT_TRUE(waitUntil([&] { return loadingChanges == 2 && coreLoaded(page); }));
    // The link went, never its target.
    EXPECT_TRUE(QFile::exists(files.outside));
    // The exact size is left open; what counts is that the reload filled the row again.
    EXPECT_FALSE(valueOf(page, QStringLiteral("kelvra.settings.core.dataSize")).isEmpty());
    EXPECT_EQ(door.calls().count(QStringLiteral("stop")), 0);
    delete page;
}

TEST(CoreView, AFailureOnTheSecondEntryLeavesTheFirstRemoved)
{
    const QString directory = FilePath::workingDirectory();
    QDir(directory).removeRecursively();
    // The leading digits fix the order by name. The test depends on entries being removed in that
    // order, so that exactly one goes before the failure.
    for (const char* name : { "1-first", "2-second", "3-third" }) {
        writeFile(directory + QLatin1Char('/') + QString::fromLatin1(name), 100);
    }
    ScriptedTunnelControl door;
    CoreViewModel::Environment environment = coreEnvironment();
    // Throws for the second entry and really removes the others, which puts the failure in the
    // middle of the work.
    environment.remove = [](const QString& path) {
        if (path.endsWith(QStringLiteral("2-second"))) {
            throw DomainError(QStringLiteral("KelvraFiles"), 1, QStringLiteral("Cannot remove ") + path);
        }
        SettingsDirectories::removeEntry(path);
    };
    auto* page = new CoreView(new CoreViewModel(door, environment));
    page->show();
    ASSERT_TRUE(coreLoaded(page));
    // Runs the work on the model directly and waits for it, without the confirmation that the
    // button would ask for.
    await(page->model()->performDestroy());
    ASSERT_TRUE(page->model()->hasAlert());
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to destroy working directory"));
    // Removal stops at the first failure: what is gone stays gone, the failing entry remains, and
    // the third is not tried.
    EXPECT_FALSE(QFile::exists(directory + QStringLiteral("/1-first")));
    EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/2-second")));
    EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/3-third")));
    // The failure path must end the loading state too, or the page would stay busy behind its
    // alert.
    EXPECT_FALSE(page->model()->isLoading());
    saveAlertPicture(page, QStringLiteral("core-destroy-failed-en"));
    delete page;
}

TEST(CoreView, TheHelperBranchSaysTheHelperIsNeeded)
{
    ScriptedTunnelControl door;
    CoreViewModel::Environment environment = coreEnvironment();
    // These two settings send the page through the helper and report that there is none. The size
    // row then becomes a button that explains the problem, and the button for opening the folder
    // is left out.
    environment.throughHelper = true;
    environment.helperStatus = [] { return HelperServiceManager::Status::notFound; };
    // Declared outside the loop and captured by reference, so it gathers the requests from the
    // pages of all languages.
    QList<SettingsPage> requested;
    environment.navigate = [&](SettingsPage page) { requested.append(page); };
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto* page = new CoreView(new CoreViewModel(door, environment));
        page->show();
        ASSERT_TRUE(coreLoaded(page));
        auto* unavailable = page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.dataSize.unavailable"));
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("kelvra.settings.core.open")), nullptr);
        savePicture(page, QStringLiteral("core-helper-unavailable-") + language, QSize(620, 760));
        // Coming to the front measured again and rebuilt the form: look the button up anew.
        unavailable = page->form()->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.dataSize.unavailable"));
        ASSERT_NE(unavailable, nullptr);
        unavailable->click();
        settle();
        ASSERT_TRUE(page->model()->hasAlert());
        // The title is compared in English for each language, while the button further down is
        // found by its translated word: the model keeps the untranslated text.
        EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Helper Service Required"));
        saveAlertPicture(page, QStringLiteral("core-helper-required-") + language);
        ASSERT_TRUE(clickAlertButton(KelvraBundleWords::standard(QStringLiteral("App Settings"))));
        // Destroying needs the helper as well, so this ends in the same alert instead of a
        // confirmation.
        page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.destroy"))->click();
        settle();
        ASSERT_TRUE(page->model()->hasAlert());
        EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Helper Service Required"));
        // Cleared by hand, so no alert is left open when the page is deleted and the next language
        // starts.
        page->model()->setAlert(std::nullopt);
        delete page;
    }
    // One request for each pass of the loop, so the 3 has to follow the number of languages
    // rendered. The destroy alert adds none, because its button is not pressed.
    EXPECT_EQ(requested, QList<SettingsPage>(3, SettingsPage::app));
}

TEST(CoreWithTheHost, DestroyStopsARunningServiceWaitsAndClears)
{
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    Profile profile;
    // The id has to be known before the record is created, because the path of the profile's
    // content is derived from it.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = QStringLiteral("core");
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(QStringLiteral(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})"));
    // The order matters: the record exists, its configuration is written and it is selected before
    // the connect below, which is not told which profile to use.
    SharedPreferences::selectedProfileID.set(*profile.id);

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel(environments);
    await(tunnel.connect({}));
    // Waits for the status and not just for the call to return. The limit is longer here because a
    // real service has to come up.
    ASSERT_TRUE(waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));
    // Made once the service is connected. The constructor empties the directory first, so files
    // written there during the start are gone and the known ones are in place.
    WorkingFiles files;

    auto* page = new CoreView(new CoreViewModel(tunnel, coreEnvironment()));
    page->show();
    ASSERT_TRUE(coreLoaded(page));
    // The same button as in the disconnected test, but a connected tunnel turns the question into
    // one about the running service.
    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.destroy"))->click();
    settle();
    ASSERT_TRUE(page->model()->hasAlert());
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Service is Running"));
    saveAlertPicture(page, QStringLiteral("core-service-running-en"));
    ASSERT_TRUE(clickAlertButton(QStringLiteral("Cancel")));
    settle();
    // Cancelling must leave both the connection and the files alone.
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);
    EXPECT_TRUE(QFile::exists(files.directory + QStringLiteral("/a/visible")));

    // Counts from here on, so the change of state on first loading is not included.
    int loadingChanges = 0;
    QObject::connect(page->model(), &BaseViewModel::isLoadingChanged, page, [&] { ++loadingChanges; });
    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.core.destroy"))->click();
    settle();
    ASSERT_TRUE(clickAlertButton(QStringLiteral("Stop Service and Continue")));
    // The second change comes when the whole chain is over: stopping the service, waiting for it
    // and clearing the directory. That explains the longer limit and why the status can be checked
    // straight afterwards.
    ASSERT_TRUE(waitUntil([&] { return loadingChanges == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(tunnel.status(), TunnelStatus::disconnected);
    EXPECT_FALSE(QFile::exists(files.directory + QStringLiteral("/a/visible")));
    EXPECT_FALSE(page->model()->hasAlert());
    ASSERT_TRUE(coreLoaded(page));
    delete page;
    // Clean-up for the tests that follow, so that no service started here outlives this one.
    await(ExtensionProfile::stopAll());
}

// ---- App: language ----

TEST(AppLanguage, OptionsChoicesAndMatches)
{
    const QList<LanguageOption> shipped = LanguageOption::options(LanguageOption::shippedCodes());
    // The system entry and at least three languages, which also makes the fixed indexes below
    // valid.
    ASSERT_GE(shipped.size(), 4);
    // The first row has no code at all. An absent code is how the choice to follow the system is
    // told apart from a language.
    EXPECT_FALSE(shipped[0].code.has_value());
    EXPECT_EQ(shipped[0].name, QStringLiteral("System Default"));
    EXPECT_EQ(shipped[1].code, QStringLiteral("en"));
    EXPECT_EQ(shipped[2].code, QStringLiteral("ru"));
    EXPECT_EQ(shipped[2].name, QStringLiteral("русский"));
    // The codes are trimmed, empty ones dropped, the underscore and the letter case brought into
    // one form, and repeats removed with the first kept. So `pt_BR` becomes `pt-BR`, `pt-br` then
    // counts as a repeat of it, and the second `en` repeats the trimmed one.
    EXPECT_EQ(LanguageOption::languageCodes({ QStringLiteral(" en "), QString(), QStringLiteral("pt_BR"), QStringLiteral("pt-br"),
                  QStringLiteral("en") }),
        (QStringList { QStringLiteral("en"), QStringLiteral("pt-BR") }));

    struct Case {
        const char* name;
        QStringList codes;
        std::optional<QStringList> stored;
        std::optional<QString> selected;
    };
    // The first option in the list that fits the stored language wins, even if a later one fits
    // better: `zh-Hant-TW` selects `zh` when that is listed before `zh-Hant`. A shorter option
    // fits a longer stored code, as `en` does for `en-US`. No match gives no code, the same result
    // as nothing stored.
    const Case cases[] = {
        { "nothing stored", { "en", "pt" }, std::nullopt, std::nullopt },
        { "en-US selects en", { "en", "pt" }, QStringList { "en-US" }, QStringLiteral("en") },
        { "pt_BR selects pt", { "en", "pt" }, QStringList { "pt_BR" }, QStringLiteral("pt") },
        { "pt-BR listed first wins", { "pt-BR", "pt" }, QStringList { "pt_BR" }, QStringLiteral("pt-BR") },
        { "zh before zh-Hant", { "zh", "zh-Hant" }, QStringList { "zh-Hant-TW" }, QStringLiteral("zh") },
        { "unknown language", { "en", "pt" }, QStringList { "xx" }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageOption::current(c.stored, LanguageOption::options(c.codes)), c.selected);
    }
}

TEST(AppLanguage, AChoiceIsStoredAndTakesEffectAfterARestart)
{
    // Removes any stored choice, so that the picker starts on its first row.
    KelvraPreferredLanguages::store(std::nullopt);
    ScriptedTunnelControl door;
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.language"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentIndex(), 0);
    // The option is found by code and name together. Index 0 is the system row and a failed search
    // gives -1, so a usable result has to be above 0.
    const int japanese = int(page->model()->languageOptions().indexOf(LanguageOption { QStringLiteral("ja"), QStringLiteral("日本語") }));
    ASSERT_GT(japanese, 0);

    picker->setCurrentIndex(japanese);
    // Qt sends `activated` for a user's choice, not for `setCurrentIndex`, so the test has to send
    // it by hand after moving the index.
    Q_EMIT picker->activated(japanese);
    settle();
    // The choice is stored as a list of languages, here with a single entry.
    EXPECT_EQ(UserDefaults::standard().stringList(KelvraPreferredLanguages::key), QStringList { QStringLiteral("ja") });
    ASSERT_TRUE(page->model()->hasAlert());
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Restart Required"));
    saveAlertPicture(page, QStringLiteral("app-restart-required-en"));
    page->model()->setAlert(std::nullopt);
    // The running program keeps its words until it starts again.
    EXPECT_EQ(KelvraBundleWords::standard(QStringLiteral("Version")), QStringLiteral("Version"));
    // Stands in for the restart: the stored choice is read again, and from here on the words are
    // Japanese.
    KelvraPreferredLanguages::readAgain();
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage::ja);
    EXPECT_NE(KelvraBundleWords::standard(QStringLiteral("Version")), QStringLiteral("Version"));

    // Looked up again instead of reusing the old pointer, because the form may have been rebuilt
    // since.
    picker = page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.language"));
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    settle();
    // Going back to the system language removes the key. An empty list left behind would still
    // count as a stored choice.
    EXPECT_FALSE(UserDefaults::standard().contains(KelvraPreferredLanguages::key));
    ASSERT_TRUE(page->model()->hasAlert());
    page->model()->setAlert(std::nullopt);
    KelvraPreferredLanguages::readAgain();
    EXPECT_EQ(KelvraBundleWords::standard(QStringLiteral("Version")), QStringLiteral("Version"));

    // The row already chosen changes nothing.
    picker = page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.language"));
    Q_EMIT picker->activated(0);
    settle();
    EXPECT_FALSE(page->model()->hasAlert());
    delete page;
}

// ---- App: start at login ----

TEST(AppLoginItem, TheEntryIsWrittenAndRemovedAndAHiddenOneIsOff)
{
    // An entry left by another test would make the switch start on.
    QFile::remove(LoginItem::entryPath());
    ScriptedTunnelControl door;
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    auto* login = page->findChild<ToggleSection*>(QStringLiteral("kelvra.settings.app.startAtLogin"));
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isOn());
    login->toggle()->click();
    ASSERT_TRUE(waitUntil([] { return LoginItem::isEnabled(); }));
    QFile entry(LoginItem::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    // The line breaks at both ends pin down the whole line: the program path in quotes, so a space
    // in it does no harm, and the flag outside them as an argument of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\" --launched-at-login\n")))
        << text.toStdString();
    // Makes sure the test writes inside its own home folder and not into the autostart folder of
    // the person running it.
    EXPECT_TRUE(LoginItem::entryPath().startsWith(home()));

    login = page->findChild<ToggleSection*>(QStringLiteral("kelvra.settings.app.startAtLogin"));
    login->toggle()->click();
    // Switching off deletes the file; it is not merely marked as disabled.
    ASSERT_TRUE(waitUntil([] { return !QFile::exists(LoginItem::entryPath()); }));
    delete page;

    // An entry the user hid loads as off.
    LoginItem::registerItem(QStringLiteral("/usr/bin/kelvra"));
    // The file object still carries its path, so it can be opened again for the entry that was
    // just registered.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    // The file exists here, so its presence alone cannot be what decides: the `Hidden` line in it
    // counts as well.
    EXPECT_FALSE(LoginItem::isEnabled());
    QFile::remove(LoginItem::entryPath());
}

TEST(AppLoginItem, AnUnwritableFolderIsReportedAndTheSwitchKeepsTheValue)
{
    const QString folder = QFileInfo(LoginItem::entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    // A path that is a file cannot be made into a folder, so the write fails whatever rights the
    // user running the test has.
    writeFile(folder, 1); // a file where the folder should be
    ScriptedTunnelControl door;
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    page->findChild<ToggleSection*>(QStringLiteral("kelvra.settings.app.startAtLogin"))->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to update login items"));
    // The switch keeps what the user chose although nothing was written. It is the alert that
    // tells them so.
    EXPECT_TRUE(page->model()->startAtLogin());
    saveAlertPicture(page, QStringLiteral("app-login-failed-en"));
    page->model()->setAlert(std::nullopt);
    delete page;
    // Has to go, or later tests could not create the folder for their entries.
    QFile::remove(folder);
}

// ---- App: tray rows ----

TEST(AppTray, TurningTheTrayItemOffHidesItsRowsAndTheBackgroundSwitch)
{
    // Starts as on, so that the change to off further down can be seen.
    SharedPreferences::menuBarExtraInBackground.set(true);
    bool shown = true;
    MenuBarExtraSpeedMode mode = MenuBarExtraSpeedMode::twoLines;
    KelvraEnvironmentValues tray;
    // The bindings hold references to the two local variables, so the variables have to outlive
    // the pages that use them. They also let the test see what the page passes on to the tray.
    tray.showMenuBarExtra = KelvraBinding<bool>([&] { return shown; }, [&](const bool& value) { shown = value; });
    tray.menuBarExtraSpeedMode =
        KelvraBinding<MenuBarExtraSpeedMode>([&] { return mode; }, [&](const MenuBarExtraSpeedMode& value) { mode = value; });
    ScriptedTunnelControl door;
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        // Each page gets an environment of its own, but all of them share the same two variables
        // behind the bindings.
        auto* page = new AppView(new AppViewModel(door, AppViewModel::Environment::standard(tray)));
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
        savePicture(page, QStringLiteral("app-loaded-") + language, QSize(620, 760));
        delete page;
    }
    auto* page = new AppView(new AppViewModel(door, AppViewModel::Environment::standard(tray)));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    ASSERT_NE(page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.menuBarExtraSpeedMode")), nullptr);
    auto* background = page->findChild<FormSwitch*>(QStringLiteral("kelvra.settings.app.menuBarExtraInBackground"));
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isChecked());

    auto* speed = page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.menuBarExtraSpeedMode"));
    // The row is found by its data, the number that is stored, so the test does not depend on the
    // order or wording of the rows. The checks below show that 2 is the one line mode.
    speed->setCurrentIndex(speed->findData(2));
    Q_EMIT speed->activated(speed->currentIndex());
    // The stored value may follow the press with a delay and is waited for.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::menuBarExtraSpeedMode.get() == 2; }));
    EXPECT_EQ(mode, MenuBarExtraSpeedMode::oneLine);

    page->findChild<FormSwitch*>(QStringLiteral("kelvra.settings.app.showMenuBarExtra"))->click();
    settle();
    EXPECT_FALSE(shown);
    ASSERT_TRUE(waitUntil([] { return !SharedPreferences::showMenuBarExtra.get(); }));
    // With no tray item the two rows have nothing to act on, so they must be gone from the page,
    // not just disabled.
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.app.menuBarExtraSpeedMode")), nullptr);
    EXPECT_EQ(page->findChild<FormSwitch*>(QStringLiteral("kelvra.settings.app.menuBarExtraInBackground")), nullptr);
    // Turning the tray item off also turns off running in the background.
    EXPECT_FALSE(page->model()->menuBarExtraInBackground());
    savePicture(page, QStringLiteral("app-tray-off-en"), QSize(620, 760));
    page->findChild<FormSwitch*>(QStringLiteral("kelvra.settings.app.showMenuBarExtra"))->click();
    settle();
    background = page->findChild<FormSwitch*>(QStringLiteral("kelvra.settings.app.menuBarExtraInBackground"));
    ASSERT_NE(background, nullptr);
    // Turning the tray item on again brings the row back, but not its former value. The switch was
    // on at the start and is off now.
    EXPECT_FALSE(background->isChecked());
    delete page;
    // The preferences are shared by the whole test program, so they go back to their defaults
    // here.
    SharedPreferences::showMenuBarExtra.reset();
    SharedPreferences::menuBarExtraInBackground.reset();
    SharedPreferences::menuBarExtraSpeedMode.reset();
}

// ---- App: cache ----

TEST(AppCache, SizesLeaveOutHiddenFilesAndTheWorkingDirectoryInside)
{
    const QString root = home() + QStringLiteral("/cache-walk");
    QDir(root).removeRecursively();
    writeFile(root + QStringLiteral("/a"), 1000);
    writeFile(root + QStringLiteral("/.hidden"), 5000);
    writeFile(root + QStringLiteral("/.folder/inner"), 7000);
    writeFile(root + QStringLiteral("/working/engine.db"), 90000);
    writeFile(root + QStringLiteral("/sub/b"), 300);
    // Counts the lengths of visible files: 1000 + 300 = 1300. The hidden file, the file inside a
    // hidden folder and everything in the working directory stay out.
    EXPECT_EQ(SettingsDirectories::visibleFileSize(root, root + QStringLiteral("/working")), 1300);
    // The same directory written with a detour through `..` must be recognised, so comparing the
    // paths as plain text would not be enough.
    EXPECT_EQ(SettingsDirectories::visibleFileSize(root, root + QStringLiteral("/../cache-walk/working")), 1300);
    // With the excluded directory elsewhere, the 90000 bytes of the file in `working` are added:
    // 1300 + 90000 = 91300.
    EXPECT_EQ(SettingsDirectories::visibleFileSize(root, home() + QStringLiteral("/elsewhere")), 91300);
    // A missing folder counts as empty and is not an error.
    EXPECT_EQ(SettingsDirectories::visibleFileSize(root + QStringLiteral("/missing")), 0);

    // Clearing goes further than measuring: hidden entries were left out of the size, yet they are
    // removed too. The excluded directory and its content stay.
    SettingsDirectories::clearExcept(root, root + QStringLiteral("/working"));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { QStringLiteral("working") });
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/working/engine.db")));
}

TEST(AppCache, ClearCacheKeepsNothingButShowsTheZeroText)
{
    const QString cache = FilePath::cacheDirectory();
    QDir(cache).removeRecursively();
    writeFile(cache + QStringLiteral("/images/one"), 2500);
    writeFile(cache + QStringLiteral("/.hidden"), 9000);
    ScriptedTunnelControl door;
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    // Waits for the exact size, since the measuring may end after the page appears. The 9000 bytes
    // of the hidden file must not be in it.
    ASSERT_TRUE(waitUntil([&] { return page->model()->cacheSize() == 2500 && page->form(); }));
    EXPECT_EQ(valueOf(page, QStringLiteral("kelvra.settings.app.cacheSize")), fileSizeText(2500));
    auto* clear = page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.app.clearCache"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    // The button disappears once there is nothing left to clear, which also tells the test that
    // the clearing and the new measurement are over.
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.app.clearCache")) == nullptr; }));
    EXPECT_EQ(valueOf(page, QStringLiteral("kelvra.settings.app.cacheSize")), fileSizeText(0));
    EXPECT_EQ(fileSizeText(0), QStringLiteral("Zero KB"));
    // The hidden file was never part of the size shown, so the zero text alone would not prove
    // that it is gone.
    EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    delete page;
}

// ---- App: the terminal appearance ----

TEST(AppTailscale, TheSectionOpensTheTerminalAppearancePage)
{
    ScriptedTunnelControl door;
    NavigationStackCompat stack(new AppView(new AppViewModel(door)));
    // The cast is sound because the root is the very page handed to the stack one line above.
    auto* page = static_cast<AppView*>(stack.root());
    stack.resize(560, 900);
    stack.show();
    ASSERT_TRUE(waitUntil([&] { return page->form() != nullptr; }));
    auto* section = page->findChild<FormSection*>(QStringLiteral("kelvra.settings.app.tailscale"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->header()->text(), QStringLiteral("Tailscale"));
    ASSERT_EQ(section->rows().size(), 1);
    // After the cache section, before the installation sections.
    const QList<FormSection*> sections = page->form()->sections();
    const qsizetype at = sections.indexOf(section);
    // Rules out both a section that was not found (-1) and one in first place, so the index `at -
    // 1` below is valid.
    ASSERT_GT(at, 0);
    EXPECT_EQ(sections[at - 1]->objectName(), QStringLiteral("kelvra.settings.app.cache"));
    auto* link = qobject_cast<QAbstractButton*>(section->rows().first());
    ASSERT_NE(link, nullptr);
    // The link needs a navigation stack around the page, which is why this test does not show the
    // page on its own.
    link->click();
    EXPECT_TRUE(qobject_cast<GhosttyConfigurationView*>(stack.currentPage()));
    EXPECT_EQ(stack.currentTitle(), QStringLiteral("Ghostty Configuration"));
}

// ---- App: installation sections ----

TEST(AppSections, InstallUpdateUninstallAndTheHelper)
{
    ExtensionScope extension;
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    SystemExtension::shared().resetInstalled();
    // Marks the extension as removed, so the page starts by offering to install it. Set after the
    // reset, and before the page is built.
    UserDefaults::standard().set(SystemExtension::removedKey, true);
    HelperServiceManager::shared().setRootHelperStatus(HelperServiceManager::Status::notFound);
    ScriptedTunnelControl door;
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    // Searches anew at each call. Rows come and go as the state changes, so a pointer kept from
    // before an action could belong to a deleted button.
    const auto button = [&](const char* name) {
        return page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.app.") + QString::fromLatin1(name));
    };
    ASSERT_NE(button("systemExtension.install"), nullptr);

    // A reboot still to come: "Need Reboot", and "Install" stays.
    SystemExtension::shared().setInstallResult(int(SystemExtension::willCompleteAfterReboot));
    button("systemExtension.install")->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    SystemExtension::shared().resetInstallResult();
    EXPECT_EQ(page->model()->alert()->message, QStringLiteral("Need Reboot"));
    saveAlertPicture(page, QStringLiteral("app-need-reboot-en"));
    page->model()->setAlert(std::nullopt);
    settle();
    ASSERT_NE(button("systemExtension.install"), nullptr);
    // A pending restart does not count as installed, so the page goes on offering the same step.
    EXPECT_FALSE(SystemExtension::shared().installed());

    button("systemExtension.install")->click();
    // Both buttons have to be there, since updating and uninstalling take the place of installing
    // together.
    ASSERT_TRUE(waitUntil([&] { return button("systemExtension.update") && button("systemExtension.uninstall"); }));
    EXPECT_TRUE(SystemExtension::shared().installed());
    EXPECT_FALSE(page->model()->hasAlert());

    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    // Created after the install, so the change made by installing is not counted with that of
    // uninstalling.
    QSignalSpy installedChanges(&SystemExtension::shared(), &SystemExtension::installedChanged);
    button("systemExtension.uninstall")->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->message, QStringLiteral("Tunnel host removed."));
    // The tunnel is reported as connected, so removing its host has to stop it first, and once is
    // enough.
    EXPECT_EQ(door.calls().count(QStringLiteral("stopAll")), 1);
    EXPECT_FALSE(SystemExtension::shared().installed());
    // One signal for one change. A second one would make its listeners update again for nothing.
    EXPECT_EQ(installedChanges.count(), 1);
    saveAlertPicture(page, QStringLiteral("app-extension-removed-en"));
    page->model()->setAlert(std::nullopt);
    settle();
    ASSERT_NE(button("systemExtension.install"), nullptr);

    // The status was set to not found at the start, so this press has to end in an alert that
    // gives the reason.
    button("helperService.install")->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to install helper service"));
    EXPECT_TRUE(page->model()->alert()->message.contains(QStringLiteral("no root helper")));
    saveAlertPicture(page, QStringLiteral("app-helper-failed-en"));
    page->model()->setAlert(std::nullopt);

    for (const QString& language : { QStringLiteral("ar"), QStringLiteral("ja") }) {
        LanguageScope scope(language);
        // A fresh page, because the language scope opened after `page` was built. The English
        // picture is taken from `page` itself below.
        auto* localized = new AppView(new AppViewModel(door));
        localized->show();
        ASSERT_TRUE(waitUntil([&] { return !localized->model()->isLoading() && localized->form(); }));
        // The installation sections stand at the end of the form, so it is scrolled down to bring
        // them into the picture.
        localized->form()->verticalScrollBar()->setValue(localized->form()->verticalScrollBar()->maximum());
        savePicture(localized, QStringLiteral("app-sections-") + language, QSize(620, 760));
        delete localized;
    }
    page->form()->verticalScrollBar()->setValue(page->form()->verticalScrollBar()->maximum());
    savePicture(page, QStringLiteral("app-sections-en"), QSize(620, 760));
    delete page;
    // The mark and the installed state belong to the whole process, so they are put back for the
    // tests that follow.
    UserDefaults::standard().remove(SystemExtension::removedKey);
    SystemExtension::shared().resetInstalled();
}

TEST(AppSections, AnInstallWithNoRemovedMarkWritesNothing)
{
    ExtensionScope extension;
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    SystemExtension::shared().resetInstalled();
    // Sets the mark, so that the first install has something to remove and the second has not.
    UserDefaults::standard().set(SystemExtension::removedKey, true);
    await(SystemExtension::install());
    EXPECT_TRUE(SystemExtension::shared().installed());
    EXPECT_FALSE(UserDefaults::standard().contains(SystemExtension::removedKey));
    // Compares the number of writes and not the stored values: setting or removing a key without
    // effect would leave the values equal but could still raise the count.
    const quint64 changes = UserDefaults::changeCount();
    await(SystemExtension::install());
    EXPECT_EQ(UserDefaults::changeCount(), changes);
    EXPECT_TRUE(SystemExtension::shared().installed());
}

TEST(AppSections, AButtonIsDisabledWhileItsActionRuns)
{
    ExtensionScope extension;
    SystemExtension::shared().setInstalled(true);
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    // Keeps `stopAll` from finishing, so the uninstall stays in progress for as long as the test
    // needs to look at the button.
    door.hold(QStringLiteral("stopAll"));
    auto* page = new AppView(new AppViewModel(door));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    const QString name = QStringLiteral("kelvra.settings.app.systemExtension.uninstall");
    ASSERT_TRUE(page->findChild<QAbstractButton*>(name)->isEnabled());
    page->findChild<QAbstractButton*>(name)->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->isRunning(AppViewModel::Action::uninstallSystemExtension); }));
    // The model already reports the action as running. The button follows when the page has
    // handled its events.
    settle();
    EXPECT_FALSE(page->findChild<QAbstractButton*>(name)->isEnabled());
    // A second press while it runs starts nothing more.
    [[maybe_unused]] auto again = page->model()->uninstallSystemExtension();
    door.release(QStringLiteral("stopAll"));
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    // Two requests but one stop, so the second never reached the tunnel.
    EXPECT_EQ(door.calls().count(QStringLiteral("stopAll")), 1);
    // The button is free again once the action ends; otherwise it would stay disabled for the rest
    // of the page's life.
    EXPECT_FALSE(page->model()->isRunning(AppViewModel::Action::uninstallSystemExtension));
    page->model()->setAlert(std::nullopt);
    delete page;
    UserDefaults::standard().remove(SystemExtension::removedKey);
    SystemExtension::shared().resetInstalled();
}
