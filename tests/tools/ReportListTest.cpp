// The crash and memory report lists: loading, empty and filled states, their menus, the
// memory-limit settings with their writes and restarts (over a scripted tunnel door), and
// the memory report trigger against the real kelvra-system.

#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/tools/ReportDetailView.h"
#include "ApplicationLibrary/tools/ReportListView.h"
#include "Library/core/DomainError.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A fixed UTC time gives the reports the same dates on every run. The crash test adds one day for
// its second report, so that one carries 2026-12-02 09:30.
const QDateTime kListDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);

// Collects the object names of the actions, not their visible texts, so a comparison holds in
// every language. A null button gives an empty list, so a page without the toolbar button can be
// compared like one with a menu.
QStringList menuTexts(QToolButton* others)
{
    QStringList texts;
    if (!others) {
        return texts;
    }
    for (QAction* action : others->menu()->actions()) {
        texts.append(action->objectName());
    }
    return texts;
}

// Needs a button that has a menu. popup() returns at once, unlike exec(), so the events are
// processed by hand to let the menu appear before it is grabbed. It is closed again so that it
// does not stay open over the steps that follow.
void saveMenu(QToolButton* others, const QString& name)
{
    QMenu* menu = others->menu();
    menu->popup(others->mapToGlobal(QPoint(0, others->height())));
    QApplication::processEvents();
    keepPicture(menu->grab().toImage(), QStringLiteral("tools"), name);
    menu->close();
}

// Counts over the whole call record of the door, so a check late in a test has to compare with a
// count taken earlier.
int restarts(const ScriptedTunnelControl& door) { return int(door.calls().count(QStringLiteral("restart"))); }

} // namespace

// Each language takes a single page through all its states in turn: loading, empty, two reports, a
// detail page and back, then empty again after deleting. The steps build on each other, so their
// order matters.
TEST(CrashReportListView, EmptyFilledAndDeleteAll)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        // Clears the reports of every type, since the empty state below can only be seen when
        // nothing is left from an earlier pass or test.
        QDir(ReportArchive::reportRoot()).removeRecursively();
        ExtensionEnvironments environments;
        auto* page = new CrashReportListView(environments);
        // Before the first reload ends: only the progress indicator. Drawn before the page is
        // shown, since showing it starts the reload, which may end at once.
        EXPECT_TRUE(page->model()->isLoading());
        // The page is not on screen yet and has been given no size by a window, so the picture
        // needs one set here.
        page->resize(560, 640);
        keepPicture(page->grab().toImage(), QStringLiteral("tools"), QStringLiteral("crash-list-loading-") + language);
        std::unique_ptr<QWidget> stack(showInStack(page));
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
        settle();
        // The empty state is the label together with the absence of the button: othersButton()
        // gives null instead of a button with an empty menu.
        EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("kelvra.reportList.empty")), nullptr);
        EXPECT_EQ(page->othersButton(), nullptr);
        savePicture(page, QStringLiteral("crash-list-empty-") + language);

        // The folders are written straight to disk, and nothing tells the page about them. It only
        // learns of them through the reload below.
        makeReport(ReportType::crash, QStringLiteral("Extension-1-1"), kListDate, { QStringLiteral("engine.log") });
        makeReport(ReportType::crash, QStringLiteral("Application-2-2"), kListDate.addDays(1), { QStringLiteral("backtrace.txt") }, true);
        stack->hide();
        stack->show(); // comes on screen again: reloads
        // Waits for the count and not for isLoading(), which was already false after the first
        // load and could end the wait before the new reports are in.
        ASSERT_TRUE(waitUntil([&] { return page->model()->reports().size() == 2; }));
        settle();
        ASSERT_NE(page->othersButton(), nullptr);
        // Crash reports offer deletion only; the fetch action belongs to the memory report page.
        EXPECT_EQ(menuTexts(page->othersButton()), QStringList { QStringLiteral("kelvra.reportList.deleteAll") });
        EXPECT_NE(page->findChild<NavigationLink*>(QStringLiteral("kelvra.reportList.report.Extension-1-1")), nullptr);
        savePicture(page, QStringLiteral("crash-list-filled-") + language);
        saveMenu(page->othersButton(), QStringLiteral("crash-list-menu-") + language);

        // A row opens the report's detail page.
        page->findChild<NavigationLink*>(QStringLiteral("kelvra.reportList.report.Extension-1-1"))->click();
        // Checked without a wait, so the click has to push the page at once. The cast gives null
        // for a page of another type, which makes this a check of the type too.
        EXPECT_NE(qobject_cast<CrashReportDetailView*>(NavigationStackCompat::of(page)->currentPage()), nullptr);
        // Goes back to the list, because the steps below use its menu and check its empty state.
        NavigationStackCompat::of(page)->pop();
        settle();

        // The last action is "delete all", the only one in this menu as checked above. Nothing is
        // confirmed in between: triggering it is enough to empty the list.
        page->othersButton()->menu()->actions().constLast()->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->model()->reports().isEmpty(); }));
        settle();
        EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("kelvra.reportList.empty")), nullptr);
        EXPECT_EQ(page->othersButton(), nullptr);
        // Looks at the disk as well, since an empty model alone would not show that the report
        // folders are gone.
        EXPECT_TRUE(QDir(ReportArchive::reportDirectory(ReportType::crash)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

// One page lives through all the cases, so the toolbar has to follow changes of the profile and
// the reports instead of being right only when the page is built.
TEST(OOMReportListView, ToolbarFollowsTheProfileAndTheReports)
{
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    door.setHasProfileNow(false);
    auto* page = new OOMReportListView(environments, door);
    std::unique_ptr<QWidget> stack(showInStack(page));
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
    settle();
    struct Case {
        const char* name;
        bool profile;
        bool reports;
        QStringList items;
    };
    // The items are in menu order, with fetch before "delete all". Fetch depends on the profile
    // alone and "delete all" on the reports alone, so the four combinations cover both conditions.
    const Case cases[] = {
        { "no profile, no reports", false, false, {} },
        { "no profile, reports", false, true, { QStringLiteral("kelvra.reportList.deleteAll") } },
        { "profile, no reports", true, false, { QStringLiteral("kelvra.oomReports.fetch") } },
        { "profile, reports", true, true, { QStringLiteral("kelvra.oomReports.fetch"), QStringLiteral("kelvra.reportList.deleteAll") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before has left, so that each case starts without memory reports
        // whatever the order of the table.
        QDir(ReportArchive::reportDirectory(ReportType::oom)).removeRecursively();
        if (c.reports) {
            makeReport(ReportType::oom, QStringLiteral("m1"), kListDate, { QStringLiteral("memory.txt") });
        }
        door.setHasProfileNow(c.profile);
        // Reloads through the manager of the same environments the page was built with, so the
        // page sees the result without being shown again.
        await(environments.oomReportManager()->reload());
        settle();
        EXPECT_EQ(menuTexts(page->othersButton()), c.items);
    }
    // The state of the last case is still in place here, so the picture has a report and the menu
    // has both actions.
    savePicture(page, QStringLiteral("oom-list-filled-en"));
    saveMenu(page->othersButton(), QStringLiteral("oom-list-menu-en"));
}

// The steps share one page, one door and the stored preferences, and each starts from the values
// the step before has left: first disconnected, then connected, then disconnecting.
TEST(OOMReportListView, MemoryLimitSettings)
{
    // Stored before the page is built, so that the page meets them as existing settings. 64 is not
    // among the choices of the picker, while the other two values are on.
    SharedPreferences::oomKillerEnabled.set(true);
    SharedPreferences::oomMemoryLimitMB.set(64);
    SharedPreferences::oomKillerKillConnections.set(true);
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::disconnected);
    auto* page = new OOMReportListView(environments, door);
    std::unique_ptr<QWidget> stack(showInStack(page));
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
    settle();
    auto* model = page->oomModel();
    // A stored limit outside the choices shows and stores 50, restarting nothing.
    EXPECT_EQ(model->oomMemoryLimitMB(), 50);
    EXPECT_EQ(SharedPreferences::oomMemoryLimitMB.get(), 50);
    EXPECT_EQ(restarts(door), 0);
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("kelvra.oomReports.limit"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentData().toInt(), 50);
    QStringList labels;
    // The labels are gathered in picker order and compared as a whole, so a missing, extra or
    // moved choice fails the test.
    for (int i = 0; i < picker->count(); ++i) {
        labels.append(picker->itemText(i));
    }
    EXPECT_EQ(labels, (QStringList { QStringLiteral("50 MB"), QStringLiteral("100 MB"), QStringLiteral("200 MB"), QStringLiteral("300 MB"),
                          QStringLiteral("500 MB"), QStringLiteral("750 MB"), QStringLiteral("1 GB") }));
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        // A separate page for each language leaves the first page as it is for the steps after the
        // loop. Both use the same door and preferences.
        auto* localized = new OOMReportListView(environments, door);
        std::unique_ptr<QWidget> localizedStack(showInStack(localized));
        ASSERT_TRUE(waitUntil([&] { return !localized->model()->isLoading(); }));
        settle();
        savePicture(localized, QStringLiteral("oom-list-settings-") + language);
    }

    // Off hides the picker and "Kill Connections" and keeps their values.
    page->findChild<ToggleSection*>(QStringLiteral("kelvra.oomReports.enabled"))->toggle()->click();
    // Waits for the stored value and also for the pending writes to reach zero, because the
    // restart count below is only final once the write has been handled.
    ASSERT_TRUE(waitUntil([&] { return !SharedPreferences::oomKillerEnabled.get() && model->pendingWrites() == 0; }));
    settle();
    // findChild() also finds hidden widgets, so null means that the picker is really gone from the
    // page and not just invisible.
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("kelvra.oomReports.limit")), nullptr);
    EXPECT_EQ(page->findChild<ToggleSection*>(QStringLiteral("kelvra.oomReports.killConnections")), nullptr);
    // The limit is still 50 and the connection setting still true, although their controls are
    // gone.
    EXPECT_EQ(SharedPreferences::oomMemoryLimitMB.get(), 50);
    EXPECT_TRUE(SharedPreferences::oomKillerKillConnections.get());
    EXPECT_EQ(restarts(door), 0);
    savePicture(page, QStringLiteral("oom-list-limit-off-en"));
    page->findChild<ToggleSection*>(QStringLiteral("kelvra.oomReports.enabled"))->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return SharedPreferences::oomKillerEnabled.get() && model->pendingWrites() == 0; }));
    settle();
    // The controls are back after the second click, and the toggle shows the value that was kept
    // while they were gone.
    ASSERT_NE(page->findChild<QComboBox*>(QStringLiteral("kelvra.oomReports.limit")), nullptr);
    EXPECT_TRUE(page->findChild<ToggleSection*>(QStringLiteral("kelvra.oomReports.killConnections"))->isOn());

    // Connected: each change restarts once, in order; a failed restart says so.
    door.setStatusNow(TunnelStatus::connected);
    // Both changes are made without waiting in between. The stored 1024 shows that the later one
    // wins, and two restarts show that the changes were not merged into one.
    model->setOomMemoryLimitMB(200);
    model->setOomMemoryLimitMB(1024);
    ASSERT_TRUE(waitUntil([&] { return model->pendingWrites() == 0; }));
    EXPECT_EQ(SharedPreferences::oomMemoryLimitMB.get(), 1024);
    EXPECT_EQ(restarts(door), 2);
    door.failWith(QStringLiteral("restart"), std::make_exception_ptr(DomainError(QStringLiteral("Test"), 1, QStringLiteral("host gone"))));
    model->setOomKillerKillConnections(false);
    // The alert comes from the restart and not from the write: the new value is checked as stored
    // below, so a failed restart does not undo the setting.
    ASSERT_TRUE(waitUntil([&] { return alertBox(page) != nullptr; }));
    EXPECT_TRUE(alertBox(page)->text().startsWith(QStringLiteral("Failed to restart service")));
    EXPECT_FALSE(SharedPreferences::oomKillerKillConnections.get());

    // Disconnecting restarts nothing.
    alertBox(page)->accept();
    door.succeed(QStringLiteral("restart"));
    door.setStatusNow(TunnelStatus::disconnecting);
    // The restarts made while connected are in the record already, so only the difference from
    // here on tells whether this change caused one.
    const int before = restarts(door);
    // The write itself still has to finish, which the wait checks; only the restart is left out in
    // this state.
    model->setOomMemoryLimitMB(300);
    ASSERT_TRUE(waitUntil([&] { return model->pendingWrites() == 0; }));
    EXPECT_EQ(restarts(door), before);
}

// With a profile the menu offers fetch even though the service is still connecting, so the refusal
// has to come after the action is triggered.
TEST(OOMReportListView, FetchWhileConnectingSaysTheServiceIsNotStarted)
{
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connecting);
    auto* page = new OOMReportListView(environments, door);
    std::unique_ptr<QWidget> stack(showInStack(page));
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
    settle();
    page->othersButton()->menu()->findChild<QAction*>(QStringLiteral("kelvra.oomReports.fetch"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return alertBox(page) != nullptr; }));
    // The alert keeps the general title in its text and the actual reason in its informative text.
    EXPECT_EQ(alertBox(page)->text(), QStringLiteral("Error"));
    EXPECT_EQ(alertBox(page)->informativeText(), QStringLiteral("Service not started"));
}

// Runs the whole path with a real host process: store and select a profile, connect, trigger the
// report from the menu and read the files it has written.
TEST(OOMReportListView, FetchWithTheRealHostListsTheNewReport)
{
    // Set before the tunnel connects, so that the program path is in the environment by the time
    // the host is needed.
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString configuration = QStringLiteral(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})");
    Profile profile;
    // The id comes first because the content path is made from it. The configuration is written to
    // that path after the profile has been created, and the profile is selected before connecting.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = QStringLiteral("test");
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(configuration);
    SharedPreferences::selectedProfileID.set(*profile.id);

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel(environments);
    await(tunnel.connect({}));
    // A real process has to start here, so the wait allows ten seconds.
    ASSERT_TRUE(waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));
    auto* page = new OOMReportListView(environments, tunnel);
    std::unique_ptr<QWidget> stack(showInStack(page));
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
    settle();
    // The list has to be empty beforehand, so that the single report awaited below can only be the
    // one fetched here.
    EXPECT_TRUE(page->model()->reports().isEmpty());
    page->othersButton()->menu()->findChild<QAction*>(QStringLiteral("kelvra.oomReports.fetch"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return page->model()->reports().size() == 1; }));
    const QList<OOMReportFile> files = OOMReportManager::listFiles(page->model()->reports()[0]);
    // A fatal check, because the two lines below index the list and need both entries. The
    // metadata comes first and the configuration second.
    ASSERT_GE(files.size(), 2);
    EXPECT_EQ(files[0].kind, OOMReportFile::Kind::metadata);
    EXPECT_EQ(files[1].kind, OOMReportFile::Kind::configuration);
    settle();
    savePicture(page, QStringLiteral("oom-list-fetched-en"));

    // Ends what the connection has started and waits for it, so that no host runs on into the next
    // test.
    await(ExtensionProfile::stopAll());
}
