// The engine settings: the root and its page table, navigation by request, the packet-tunnel
// and profile-override pages over a scripted tunnel door and against the real kelvra-system,
// the sponsors page and the settings view model. Every state is rendered for a person to
// look at.

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/settings/PacketTunnelView.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesView.h"
#include "ApplicationLibrary/settings/ProfileOverrideView.h"
#include "ApplicationLibrary/settings/SettingView.h"
#include "ApplicationLibrary/settings/SettingViewModel.h"
#include "ApplicationLibrary/settings/SponsorsView.h"
#include "Library/core/DomainError.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The page becomes the root of a navigation stack of a fixed size, so pictures of it come out with
// the same dimensions. The tests keep raw page pointers and never delete them, so the returned
// stack has to stay alive for as long as the page is used. They declare the scripted or real door
// before the stack: locals are destroyed in reverse order, so the page goes while its door still
// exists.
std::unique_ptr<NavigationStackCompat> showInStack(QWidget* page)
{
    auto stack = std::make_unique<NavigationStackCompat>(page);
    stack->resize(620, 760);
    stack->show();
    return stack;
}

// Finds a switch row by object name, which is the page's own name, a dot and the preference's
// name. The result is null when the page has no such row; MissingOptionsAreNeitherShownNorTouched
// relies on that, while other tests dereference it directly and so must ask for a row the page
// really has, after loaded() has succeeded.
ToggleSection* section(QWidget* page, const Preference<bool>& preference)
{
    return page->findChild<ToggleSection*>(page->objectName() + QLatin1Char('.') + preference.name());
}

// Waits for both the end of loading and the existence of the form, because section() and
// subtitles() look for widgets that belong to the form. The result is false when the wait runs
// out, so callers wrap it in ASSERT_TRUE before they touch any row.
bool loaded(PreferenceSwitchesView* page) { return waitUntil([&] { return !page->model()->isLoading() && page->form(); }); }

// Counts the recorded calls whose name is exactly this one. A call that is held or made to fail is
// counted too, as the tests below expect.
int callsNamed(const ScriptedTunnelControl& door, const QString& name) { return int(door.calls().count(name)); }

// Looks through the top-level windows of the whole application first and returns the first visible
// message box, whichever page opened it. The fallback takes a box that is a child of the page even
// if it is hidden. Null therefore means that no box is visible anywhere and that the page holds
// none; tests close their box when done so that it is not taken for another page's.
QMessageBox* openBox(QWidget* page)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return page->findChild<QMessageBox*>();
}

// Puts the address variables into a known state for one test. With set true, five of the eight
// names get a value, and the configuration, releases and second sponsor addresses stay unset on
// purpose, so one test can see both present and absent links. After the scope all eight are unset,
// whatever they held before it.
struct AddressScope {
    explicit AddressScope(bool set)
    {
        // Clearing comes first and covers all the names, so an address exported in the shell that
        // runs the tests cannot make a link appear that a test expects to be absent.
        for (const char* name : kNames) {
            qunsetenv(name);
        }
        if (set) {
            qputenv("KELVRA_ENGINE_DOCS_URL", "https://docs.example.test/");
            qputenv("KELVRA_ENGINE_CHANGELOG_URL", "https://docs.example.test/changelog/");
            qputenv("KELVRA_ENGINE_SOURCE_URL", "https://code.example.test/engine");
            qputenv("KELVRA_SPONSOR_URL", "https://sponsor.example.test/");
            qputenv("KELVRA_TUNNEL_DOCS_HOST", "developer.example.test");
        }
    }
    ~AddressScope()
    {
        for (const char* name : kNames) {
            qunsetenv(name);
        }
    }
    // Both the constructor and the destructor walk this list. A variable that is set above must
    // also be named here, or its value would remain for the tests that run later in the same
    // process.
    static constexpr const char* kNames[] = { "KELVRA_ENGINE_DOCS_URL", "KELVRA_ENGINE_CHANGELOG_URL", "KELVRA_ENGINE_CONFIG_DOCS_URL",
        "KELVRA_ENGINE_SOURCE_URL", "KELVRA_ENGINE_RELEASES_URL", "KELVRA_SPONSOR_URL", "KELVRA_SPONSOR_OTHER_URL",
        "KELVRA_TUNNEL_DOCS_HOST" };
};

} // namespace

// ---- The root ----

TEST(SettingView, ListsTheRegisteredPagesThenAboutEndingWithSponsors)
{
    AddressScope addresses(true);
    ExtensionScope extension;
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    QList<QUrl> opened;
    SettingsPageTable table = SettingsPageTable::withOwnPages();
    // A page another area registers shows up in its place; one nobody registered does not.
    table.registerPage(SettingsPage::remoteControl, [](ExtensionEnvironments&, TunnelControl&) { return new QLabel(QStringLiteral("remote")); });
    // The last argument stands in for opening a browser: each address the page wants to open is
    // appended to the list, which is compared in one go further down.
    auto* root = new SettingView(environments, door, table, [&](const QUrl& url) { opened.append(url); });
    auto stack = showInStack(root);

    QStringList links;
    // The search starts at the pages section and not at the root, so the links in the About
    // section, such as the one to the sponsors, do not get into the list. The comparison is of
    // whole lists and therefore fixes the order as well as the set: five pages plus the remote
    // control page registered above.
    for (NavigationLink* link : root->findChild<QWidget*>(QStringLiteral("kelvra.settings.pages"))->findChildren<NavigationLink*>()) {
        links.append(link->objectName());
    }
    EXPECT_EQ(links, (QStringList { SettingView::linkName(SettingsPage::app), SettingView::linkName(SettingsPage::core),
                         SettingView::linkName(SettingsPage::packetTunnel), SettingView::linkName(SettingsPage::onDemandRules),
                         SettingView::linkName(SettingsPage::profileOverride), SettingView::linkName(SettingsPage::remoteControl) }));

    auto* about = root->findChild<FormSection*>(QStringLiteral("kelvra.settings.about"));
    ASSERT_NE(about, nullptr);
    const QList<QWidget*> rows = about->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last()->objectName(), SettingView::linkName(SettingsPage::sponsors));
    // The releases and configuration addresses are not set: no menu entry points anywhere.
    auto* source = root->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.source"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(root->findChild<QAction*>(QStringLiteral("kelvra.settings.source.releases")), nullptr);
    EXPECT_EQ(root->findChild<QAction*>(QStringLiteral("kelvra.settings.documentation.configuration")), nullptr);
    ASSERT_NE(root->findChild<QAction*>(QStringLiteral("kelvra.settings.documentation.changelog")), nullptr);

    // A click on the documentation button itself opens the main address, while its menu entry is
    // triggered directly, without the menu being popped up. With the source button that makes
    // three addresses, expected in exactly this order.
    QTest::mouseClick(root->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.documentation")), Qt::LeftButton);
    root->findChild<QAction*>(QStringLiteral("kelvra.settings.documentation.changelog"))->trigger();
    QTest::mouseClick(source, Qt::LeftButton);
    EXPECT_EQ(opened, (QList<QUrl> { QUrl(QStringLiteral("https://docs.example.test/")), QUrl(QStringLiteral("https://docs.example.test/changelog/")),
                          QUrl(QStringLiteral("https://code.example.test/engine")) }));
    // No store on this desktop: the rating button is not shown.
    EXPECT_FALSE(root->findChild<QWidget*>(QStringLiteral("kelvra.settings.review"))->isVisible());

    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto* localized = new SettingView(environments, door, SettingsPageTable::withOwnPages());
        auto localizedStack = showInStack(localized);
        savePicture(localized, QStringLiteral("root-") + language);
        QTest::mouseClick(localized->findChild<QAbstractButton*>(SettingView::linkName(SettingsPage::sponsors)), Qt::LeftButton);
        // The depth counts the pages opened on top of the root and not the root itself, so one
        // click gives 1. The check also guards the next line, which takes a picture of the current
        // page and would otherwise show the root again.
        ASSERT_EQ(localizedStack->depth(), 1);
        savePicture(localizedStack->currentPage(), QStringLiteral("sponsors-") + language);
    }
}

// The flag is shared by the whole process, so it is saved and put back at the end. The checks in
// between are all EXPECT, which lets the test run on after a failure; an ASSERT here would return
// early and leave the flag changed for the tests that follow.
TEST(SettingView, UnsetAddressesAndNoSystemExtensionShowNoLinks)
{
    AddressScope addresses(false);
    const bool saved = Variant::useSystemExtension;
    Variant::useSystemExtension = false;
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    auto* root = new SettingView(environments, door, SettingsPageTable::withOwnPages());
    auto stack = showInStack(root);
    EXPECT_EQ(root->findChild<QWidget*>(QStringLiteral("kelvra.settings.documentation")), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>(QStringLiteral("kelvra.settings.source")), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>(SettingView::linkName(SettingsPage::sponsors)), nullptr);
    // With no addresses the root has no link to this page, so the page is built directly and shown
    // as a root of its own to check that it leaves out both of its links.
    auto* sponsors = new SponsorsView;
    auto sponsorsStack = showInStack(sponsors);
    EXPECT_EQ(sponsors->findChild<QWidget*>(QStringLiteral("kelvra.settings.sponsors.github")), nullptr);
    EXPECT_EQ(sponsors->findChild<QWidget*>(QStringLiteral("kelvra.settings.sponsors.other")), nullptr);
    Variant::useSystemExtension = saved;
}

TEST(SettingView, ARequestedPageReplacesTheShownOne)
{
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    auto* root = new SettingView(environments, door, SettingsPageTable::withOwnPages());
    auto stack = showInStack(root);
    // The engine window's part, until it hosts the root: a request leaves the root and the page.
    EngineNotifications notifications;
    // The stack is the context object, so the connection ends with it. The handler sets a path of
    // one entry instead of adding to the current one, and that is why the depth stays at 1 when a
    // page is already open.
    QObject::connect(&notifications, &EngineNotifications::navigateToSettingsPage, stack.get(),
        [&](SettingsPage page) { stack->setPath({ QVariant::fromValue(page) }); });

    // Opens one page by hand first, so that the request below has something to replace.
    QTest::mouseClick(root->findChild<QAbstractButton*>(SettingView::linkName(SettingsPage::profileOverride)), Qt::LeftButton);
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_NE(qobject_cast<ProfileOverrideView*>(stack->currentPage()), nullptr);
    // Sender and stack live in the same thread, so the handler runs inside the emit and the path
    // has already changed on the next line; no wait is needed.
    Q_EMIT notifications.navigateToSettingsPage(SettingsPage::packetTunnel);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_NE(qobject_cast<PacketTunnelView*>(stack->currentPage()), nullptr);
    EXPECT_EQ(stack->path(), (QVariantList { QVariant::fromValue(SettingsPage::packetTunnel) }));
}

// ---- The switch pages over a scripted door ----

TEST(PacketTunnelView, ChangesAreWrittenAndAppliedByTunnelState)
{
    // One row per tunnel state. The restarts field is the number of restart calls that a single
    // switch change must cause, and alert tells whether the model must hold an alert afterwards.
    struct Case {
        const char* name;
        bool hasProfile;
        TunnelStatus status;
        bool restartFails;
        int restarts;
        bool alert;
    };
    // A tunnel that is connecting, connected or reasserting is restarted once; one that is down or
    // already stopping is left alone and will not be started by a settings change. In the last row
    // the restart fails, yet the count is still 1, because the attempt was made.
    const Case cases[] = {
        { "no profile", false, TunnelStatus::disconnected, false, 0, false },
        { "disconnected", true, TunnelStatus::disconnected, false, 0, false },
        { "connecting", true, TunnelStatus::connecting, false, 1, false },
        { "connected", true, TunnelStatus::connected, false, 1, false },
        { "reasserting", true, TunnelStatus::reasserting, false, 1, false },
        { "being stopped", true, TunnelStatus::disconnecting, false, 0, false },
        { "restart fails", true, TunnelStatus::connected, true, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys outlive a pass of the loop. Without the reset the second case would begin with
        // the value true left by the first, the click would turn it to false, and the wait for a
        // true value below would run out.
        SharedPreferences::resetPacketTunnel();
        ScriptedTunnelControl door;
        door.setHasProfileNow(c.hasProfile);
        door.setStatusNow(c.status);
        if (c.restartFails) {
            door.failWith(QStringLiteral("restart"), std::make_exception_ptr(DomainError(QStringLiteral("Test"), 1, QStringLiteral("host gone"))));
        }
        auto* page = new PacketTunnelView(door);
        auto stack = showInStack(page);
        ASSERT_TRUE(loaded(page));
        settle();
        // Showing the loaded form writes nothing.
        EXPECT_EQ(callsNamed(door, QStringLiteral("restart")), 0);
        section(page, SharedPreferences::excludeLocalNetworks)->toggle()->click();
        // The stored value is asked for along with the count of pending writes, so the wait cannot
        // end on a count that is zero merely because the write has not begun.
        ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0 && SharedPreferences::excludeLocalNetworks.get(); }));
        // A restart too many could arrive late. Pending events are worked off before counting, so
        // that the exact count would notice it.
        settle();
        EXPECT_EQ(callsNamed(door, QStringLiteral("restart")), c.restarts);
        EXPECT_EQ(page->model()->hasAlert(), c.alert);
        // The switch stays on in the failing case too: a restart that fails raises an alert but
        // does not take back the stored choice.
        EXPECT_TRUE(section(page, SharedPreferences::excludeLocalNetworks)->isOn());
        if (c.alert) {
            // The model having an alert and the box being on screen are separate steps, so the box
            // is waited for before its text is read.
            ASSERT_TRUE(waitUntil([&] { return openBox(page) != nullptr; }));
            EXPECT_TRUE(openBox(page)->text().contains(QStringLiteral("restart service")));
            savePicture(openBox(page), QStringLiteral("packet-tunnel-alert-en"));
            openBox(page)->close();
        }
    }
}

// A change restarts a running tunnel: the page says so before the change, and while the
// restart runs; with the tunnel down it says nothing.
TEST(PacketTunnelView, ARunningTunnelIsToldThatAChangeReconnectsIt)
{
    SharedPreferences::resetPacketTunnel();
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    auto* page = new PacketTunnelView(door);
    auto stack = showInStack(page);
    ASSERT_TRUE(loaded(page));
    // Gives an empty string when the notice is missing or hidden as well as when it has no text,
    // so the checks below can compare one value for all of these.
    const auto shown = [page] { return page->notice() && page->notice()->isVisible() ? page->notice()->text() : QString(); };
    // The expected texts come from the view's own function. The test thus checks which notice is
    // shown at which moment and does not depend on the wording.
    const QString reconnects = PreferenceSwitchesView::noticeText(PreferenceSwitchesModel::Notice::changeReconnects);
    const QString reconnecting = PreferenceSwitchesView::noticeText(PreferenceSwitchesModel::Notice::reconnecting);
    EXPECT_EQ(shown(), reconnects);
    savePicture(page, QStringLiteral("packet-tunnel-connected-en"));

    // Keeps the restart from finishing until it is released. With an ordinary scripted call the
    // notice for the running restart could be gone before the test had a chance to read it.
    door.hold(QStringLiteral("restart"));
    section(page, SharedPreferences::enforceRoutes)->toggle()->click();
    // The held call is already recorded, so a count of 1 means that the restart has begun and has
    // not ended.
    ASSERT_TRUE(waitUntil([&] { return callsNamed(door, QStringLiteral("restart")) == 1; }));
    EXPECT_EQ(shown(), reconnecting);
    savePicture(page, QStringLiteral("packet-tunnel-reconnecting-en"));
    door.release(QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return shown() == reconnects; }));

    // There is no wait after the status change: the notice has to follow the new status at once.
    door.setStatusNow(TunnelStatus::disconnected);
    EXPECT_TRUE(shown().isEmpty());
}

// Three clicks from the reset value go on, off, on, so the switch and the key must both end at
// true. The restart is held meanwhile, which makes the later clicks arrive while the first change
// is still being applied; a write of the middle value that landed last would leave the key at
// false.
TEST(PacketTunnelView, QuickFlipsLeaveTheKeyLikeTheSwitch)
{
    SharedPreferences::resetPacketTunnel();
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    door.hold(QStringLiteral("restart"));
    auto* page = new PacketTunnelView(door);
    auto stack = showInStack(page);
    ASSERT_TRUE(loaded(page));
    settle();
    FormSwitch* toggle = section(page, SharedPreferences::includeAllNetworks)->toggle();
    toggle->click();
    toggle->click();
    toggle->click();
    door.release(QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    // Gives a late write the chance to land before the key is read, since the test is about which
    // value remains in the end.
    settle();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(SharedPreferences::includeAllNetworks.get());
}

TEST(PacketTunnelView, MissingOptionsAreNeitherShownNorTouched)
{
    SharedPreferences::resetPacketTunnel();
    // Two of the keys that have no row are set to true, away from their reset value, and
    // excludeCellularServices is left as it was reset. If the page wrote its missing options back,
    // with defaults or with a common value, at least one of the checks at the end would notice.
    SharedPreferences::excludeAPNs.set(true);
    SharedPreferences::excludeDeviceCommunication.set(true);
    ScriptedTunnelControl door;
    // With both capabilities off the page lacks three options and keeps three, and the loop below
    // clicks each of those that remain.
    auto* page = new PacketTunnelView(door, PacketTunnelCapabilities { false, false });
    auto stack = showInStack(page);
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(section(page, SharedPreferences::excludeAPNs), nullptr);
    EXPECT_EQ(section(page, SharedPreferences::excludeCellularServices), nullptr);
    EXPECT_EQ(section(page, SharedPreferences::excludeDeviceCommunication), nullptr);
    EXPECT_EQ(page->model()->rows().size(), 3);
    for (const auto* present : { &SharedPreferences::includeAllNetworks, &SharedPreferences::excludeLocalNetworks, &SharedPreferences::enforceRoutes }) {
        ASSERT_NE(section(page, *present), nullptr);
        section(page, *present)->toggle()->click();
    }
    // The three clicks follow one another without a wait in between. The last key clicked is the
    // one asked for here, together with an empty write count, so the untouched keys are read after
    // all the writes are through.
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0 && SharedPreferences::enforceRoutes.get(); }));
    EXPECT_TRUE(SharedPreferences::excludeAPNs.get());
    EXPECT_FALSE(SharedPreferences::excludeCellularServices.get());
    EXPECT_TRUE(SharedPreferences::excludeDeviceCommunication.get());
}

// Runs the same course on both pages. They differ in the key that is watched and in the door call
// that follows a change: the packet tunnel page restarts, the profile override page reloads the
// service.
TEST(PreferenceSwitchesView, ResetAsksNothingAndShowsTheDefaults)
{
    for (const bool packetTunnel : { true, false }) {
        SCOPED_TRACE(packetTunnel ? "packet tunnel" : "profile override");
        // Both keys start at true, whichever page is under test, so that the reset has something
        // to undo and the switch visibly changes.
        SharedPreferences::includeAllNetworks.set(true);
        SharedPreferences::excludeDefaultRoute.set(true);
        ScriptedTunnelControl door;
        door.setHasProfileNow(true);
        door.setStatusNow(TunnelStatus::connected);
        door.hold(packetTunnel ? QStringLiteral("restart") : QStringLiteral("reloadService"));
        PreferenceSwitchesView* page = packetTunnel ? static_cast<PreferenceSwitchesView*>(new PacketTunnelView(door))
                                                    : new ProfileOverrideView(door);
        auto stack = showInStack(page);
        const Preference<bool>& key = packetTunnel ? SharedPreferences::includeAllNetworks : SharedPreferences::excludeDefaultRoute;
        ASSERT_TRUE(loaded(page));
        EXPECT_TRUE(section(page, key)->isOn());
        const QString prefix = packetTunnel ? QStringLiteral("packet-tunnel-") : QStringLiteral("profile-override-");
        QTest::mouseClick(page->findChild<QAbstractButton*>(page->objectName() + QStringLiteral(".reset")), Qt::LeftButton);
        // The door call is still held here, so the key turning false shows that the reset stores
        // the defaults without waiting for the tunnel to take them.
        ASSERT_TRUE(waitUntil([&] { return !key.get(); }));
        settle();
        // No box at this point means that the reset neither asked for confirmation nor raised an
        // alert.
        EXPECT_EQ(openBox(page), nullptr);
        // The reload after the released call can be over before a poll would see it, and
        // when the keys read back at once it ends inside the view's own handler, before this
        // one runs: count the changes, and look at the indicator only when loading is seen.
        int loadingChanges = 0;
        // Set when the model reports loading while the indicator is not visible. It is collected
        // in the handler and checked afterwards, because the loading may be over by the time the
        // waiting loop looks.
        bool progressHidden = false;
        // Connected before the release, so that no change of the loading state is missed. Qt calls
        // slots in the order in which they were connected, so the view's own handler has already
        // updated the indicator when this one looks at it.
        QObject::connect(page->model(), &BaseViewModel::isLoadingChanged, page, [&] {
            ++loadingChanges;
            if (page->model()->isLoading() && !page->progress()->isVisible()) {
                progressHidden = true;
            }
        });
        door.release(packetTunnel ? QStringLiteral("restart") : QStringLiteral("reloadService"));
        ASSERT_TRUE(waitUntil([&] { return loadingChanges > 0; }));
        EXPECT_FALSE(progressHidden);
        // Loading may have ended by now, so the picture is taken only if there is still something
        // to show; the test does not fail without it.
        if (page->model()->isLoading()) {
            savePicture(page, prefix + QStringLiteral("loading-en"));
        }
        ASSERT_TRUE(loaded(page));
        // A reload begun before the reset's write landed can end first on a busy machine;
        // the one after it shows the defaults.
        EXPECT_TRUE(waitUntil([&] { return !section(page, key)->isOn(); }));
        // One reset leads to one call to the door, not to one for each switch it puts back.
        EXPECT_EQ(callsNamed(door, packetTunnel ? QStringLiteral("restart") : QStringLiteral("reloadService")), 1);
    }
}

// The title speaks of hiding the icon while the key behind it is excludeDefaultRoute, and the test
// pins the two together. The scripted reload fails, so it also shows that the key keeps the new
// value, that the neighbouring excludeAPNsRoute is not written, and that this page asks for a
// reload and never for a restart.
TEST(ProfileOverrideView, HideVPNIconWritesExcludeDefaultRouteAndAFailedReloadSaysSo)
{
    SharedPreferences::resetProfileOverride();
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    door.failWith(QStringLiteral("reloadService"), std::make_exception_ptr(DomainError(QStringLiteral("Test"), 1, QStringLiteral("host gone"))));
    auto* page = new ProfileOverrideView(door);
    auto stack = showInStack(page);
    ASSERT_TRUE(loaded(page));
    ToggleSection* hide = section(page, SharedPreferences::excludeDefaultRoute);
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->findChild<QLabel*>(QStringLiteral("kelvra.form.title"))->text(), QStringLiteral("Hide VPN Icon"));
    hide->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_TRUE(SharedPreferences::excludeDefaultRoute.get());
    EXPECT_FALSE(SharedPreferences::excludeAPNsRoute.get());
    EXPECT_EQ(callsNamed(door, QStringLiteral("restart")), 0);
    ASSERT_TRUE(waitUntil([&] { return openBox(page) != nullptr; }));
    EXPECT_TRUE(openBox(page)->text().contains(QStringLiteral("reload service")));
    savePicture(openBox(page), QStringLiteral("profile-override-alert-en"));
    openBox(page)->close();
    // As on the packet tunnel page, the failure does not flip the switch back.
    EXPECT_TRUE(hide->isOn());
}

// Collects the description texts of a page's rows. The page must have finished loading, because
// the form is dereferenced without a check. The test below reads the first and the last entry, so
// it depends on the labels being found in the order of the rows.
QStringList subtitles(PreferenceSwitchesView* page)
{
    QStringList texts;
    for (const QLabel* label : page->form()->findChildren<QLabel*>(QString::fromLatin1(FormRowNames::subtitle))) {
        texts << label->text();
    }
    return texts;
}

TEST(PreferenceSwitchesView, LoadedPagesInThreeLanguages)
{
    AddressScope addresses(true);
    SharedPreferences::resetPacketTunnel();
    SharedPreferences::resetProfileOverride();
    SharedPreferences::includeAllNetworks.set(true);
    SharedPreferences::excludeDefaultRoute.set(true);
    ScriptedTunnelControl door;
    // Filled on the English pass and indexed on the others, so English has to come first among the
    // render languages; otherwise the comparison would read from an empty list.
    QStringList english;
    for (const QString& language : LanguageScope::renderLanguages()) {
        SCOPED_TRACE(language.toStdString());
        LanguageScope scope(language);
        auto* packet = new PacketTunnelView(door);
        auto packetStack = showInStack(packet);
        // Taken before the wait for loading to end, in order to catch the page in its loading
        // state.
        savePicture(packet, QStringLiteral("packet-tunnel-loading-") + language);
        ASSERT_TRUE(loaded(packet));
        savePicture(packet, QStringLiteral("packet-tunnel-") + language);
        auto* overrides = new ProfileOverrideView(door);
        auto overrideStack = showInStack(overrides);
        ASSERT_TRUE(loaded(overrides));
        savePicture(overrides, QStringLiteral("profile-override-") + language);

        // Every description is in the page's language; the push domain is filled in after
        // the lookup, and the documentation link stays.
        const QStringList shown = subtitles(packet) + subtitles(overrides);
        // Both pages together have nine descriptions. The exact count matters because the first
        // and last entries are picked by position and the loop below walks the English list with
        // the same indexes.
        ASSERT_EQ(shown.size(), 9);
        EXPECT_TRUE(shown.last().contains(QLatin1String(ProfileOverrideView::pushNotificationDomain)));
        EXPECT_TRUE(shown.first().contains(QLatin1String("](https://developer.example.test/")));
        if (language == QLatin1String("en")) {
            english = shown;
            continue;
        }
        // A text that is missing from a translation would show up here as equal to the English
        // one; the streamed row number tells which description it is.
        for (int row = 0; row < shown.size(); ++row) {
            EXPECT_NE(shown[row], english[row]) << row;
        }
    }
}

// The option descriptions in every language: translated, with the same bold names, code
// words, line feeds and placeholder as the English text.
TEST(SettingsWords, EveryLanguageDescribesEveryOption)
{
    // Matches a run between double asterisks or between backticks, marks included. From "Use **A**
    // with `b`" it takes "**A**" and "`b`".
    static const QRegularExpression markup(QStringLiteral("\\*\\*[^*]+\\*\\*|`[^`]+`"));
    const auto marks = [](const QString& text) {
        QStringList found;
        for (auto it = markup.globalMatch(text); it.hasNext();) {
            found << it.next().captured();
        }
        // Sorted because a translation may put the marked words in another order. The lists still
        // have to agree in content and number, so a name that is dropped, doubled or translated is
        // noticed.
        found.sort();
        return found;
    };
    const QStringList texts = PacketTunnelView::descriptionTexts() + ProfileOverrideView::descriptionTexts();
    ASSERT_EQ(texts.size(), 9);
    // Goes through all the languages the application knows, not just those that are rendered, by
    // reading the word tables directly; no page has to be built for it.
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        const QString raw = language.rawValue();
        if (raw == QLatin1String("en")) {
            continue;
        }
        SCOPED_TRACE(raw.toStdString());
        QFile file(QStringLiteral(":/Localization/%1.lproj/settings.json").arg(raw));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Content that is not valid JSON gives an empty object. It needs no check of its own,
        // since the first lookup then comes back empty and fails the assertion below.
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString& text : texts) {
            // The English text itself is the key of the table. A missing key, like a value that is
            // not a string, yields an empty string, so editing an English description without
            // changing the tables ends this test at the assertion that follows.
            const QString translation = table.value(text).toString();
            ASSERT_FALSE(translation.isEmpty()) << text.toStdString();
            EXPECT_NE(translation, text);
            EXPECT_EQ(marks(translation), marks(text)) << translation.toStdString();
            EXPECT_EQ(translation.count(QLatin1Char('\n')), text.count(QLatin1Char('\n'))) << translation.toStdString();
        }
    }
}

// The options that only Apple systems know keep their switch and say that they do nothing
// here; every other row says what it does to the configuration the engine runs.
TEST(PreferenceSwitchesView, RowsWithoutEffectSaySo)
{
    ScriptedTunnelControl door;
    auto* packet = new PacketTunnelView(door);
    auto packetStack = showInStack(packet);
    ASSERT_TRUE(loaded(packet));
    auto* overrides = new ProfileOverrideView(door);
    auto overrideStack = showInStack(overrides);
    ASSERT_TRUE(loaded(overrides));
    // The options are compared by the address of their preference, so the list must hold the same
    // shared objects that the model's rows point to; a copy with the same name would not be found.
    const QList<const Preference<bool>*> withoutEffect { &SharedPreferences::excludeAPNs, &SharedPreferences::excludeCellularServices,
        &SharedPreferences::excludeDeviceCommunication, &SharedPreferences::excludeAPNsRoute };
    // The casts give both elements the same type, which the braced list needs in order to be
    // looped over.
    for (PreferenceSwitchesView* page : { static_cast<PreferenceSwitchesView*>(packet), static_cast<PreferenceSwitchesView*>(overrides) }) {
        for (const PreferenceSwitchesModel::Row& row : page->model()->rows()) {
            SCOPED_TRACE(row.preference->name().toStdString());
            ToggleSection* toggle = section(page, *row.preference);
            ASSERT_NE(toggle, nullptr);
            const QString subtitle = toggle->findChild<QLabel*>(QString::fromLatin1(FormRowNames::subtitle))->text();
            // Compares two truth values, so it checks both directions: an option in the list must
            // begin with the words, and an option outside it must not. The words are English, so
            // the pages have to be shown in that language.
            EXPECT_EQ(subtitle.startsWith(QLatin1String("No effect on Linux")), withoutEffect.contains(row.preference)) << subtitle.toStdString();
        }
    }
}

// ---- The view model ----

TEST(SettingViewModel, LoadsTheFlagAnswer)
{
    // The flag is global, so it is saved and restored around the test. A new model counts as
    // loading and answers false until load() has finished; with screenshot mode on, the answer
    // then turns to true.
    const bool saved = Variant::screenshotMode;
    Variant::screenshotMode = true;
    SettingViewModel model;
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.taiwanFlagAvailable());
    await(model.load());
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.taiwanFlagAvailable());
    Variant::screenshotMode = saved;
}

// ---- Against the real kelvra-system ----

namespace {

// The inbound already excludes one network, written as a single string and not as an array. The
// host test at the end checks that this entry is still there after the profile override has added
// its own.
const QString kTunConfiguration = QStringLiteral(
    R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"route_exclude_address":"10.0.0.0/8"}],"outbounds":[{"type":"direct","tag":"direct"}]})");

// The order matters: the path of the content is derived from the id, so the id is fetched before
// the profile is created. The selection is made last, when the chosen id already belongs to a
// stored profile with content.
void selectProfile()
{
    Profile profile;
    profile.id = ProfileManager::blocking::nextID();
    profile.name = QStringLiteral("test");
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(kTunConfiguration);
    SharedPreferences::selectedProfileID.set(*profile.id);
}

// Counts lines and not occurrences, so a line that has the text twice adds 1. It matches any part
// of a line and looks at the whole shared journal, which keeps growing during a test; that is why
// the host test compares with counts taken earlier.
int journalCount(const QString& text)
{
    int count = 0;
    for (const QString& line : KelvraTunnelStateStore::shared().journalLines()) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(SettingsWithTheHost, PacketTunnelRestartsOnceAndProfileOverrideReloads)
{
    // Set before the first tunnel is made, so that the tunnels below find the host program built
    // for the tests.
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    SharedPreferences::resetPacketTunnel();
    SharedPreferences::resetProfileOverride();
    selectProfile();

    // No tunnel: the key is stored and nothing starts.
    {
        // This tunnel lives in a block of its own, so it and its page are gone before the second
        // environment and tunnel are created.
        ExtensionEnvironments environments;
        ExtensionTunnelControl tunnel(environments);
        auto* page = new PacketTunnelView(tunnel);
        auto stack = showInStack(page);
        ASSERT_TRUE(loaded(page));
        section(page, SharedPreferences::enforceRoutes)->toggle()->click();
        ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0 && SharedPreferences::enforceRoutes.get(); }));
        // A start that does not happen cannot be waited for. The test lets pending work finish and
        // then checks that the count is still zero.
        settle();
        EXPECT_EQ(journalCount(QStringLiteral("extension_start_requested")), 0);
    }

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel(environments);
    await(tunnel.connect({}));
    // A real host process has to come up here, so the wait is given ten seconds instead of the
    // default.
    ASSERT_TRUE(waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));
    // The journal is written by a thread of its own: the connect's line may land a moment later.
    ASSERT_TRUE(waitUntil([&] { return journalCount(QStringLiteral("extension_start_requested")) == 1; }));
    const int startsBefore = journalCount(QStringLiteral("extension_start_requested"));
    EXPECT_EQ(journalCount(QStringLiteral("includeAllNetworks=true")), 0);

    auto* packet = new PacketTunnelView(tunnel);
    auto packetStack = showInStack(packet);
    ASSERT_TRUE(loaded(packet));
    section(packet, SharedPreferences::includeAllNetworks)->toggle()->click();
    // The new value in the journal shows that the restart handed it to the host, and the zero
    // count above rules out that the line was there already.
    ASSERT_TRUE(waitUntil([&] { return journalCount(QStringLiteral("includeAllNetworks=true")) == 1; }, std::chrono::seconds(15)));
    ASSERT_TRUE(waitUntil([&] { return packet->model()->pendingWrites() == 0; }, std::chrono::seconds(15)));
    // Starts were at 1 after the connect, so 2 is expected now: one change, one restart.
    EXPECT_EQ(journalCount(QStringLiteral("extension_start_requested")), startsBefore + 1);
    EXPECT_FALSE(packet->model()->hasAlert());
    // The next part is about changing a running tunnel, so the restart must have come back to
    // connected before the second page is opened.
    ASSERT_TRUE(waitUntil([&] { return tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));

    auto* overrides = new ProfileOverrideView(tunnel);
    auto overrideStack = showInStack(overrides);
    ASSERT_TRUE(loaded(overrides));
    const int reloadsBefore = journalCount(QStringLiteral("core_reloaded"));
    section(overrides, SharedPreferences::excludeDefaultRoute)->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return journalCount(QStringLiteral("core_reloaded")) == reloadsBefore + 1; }, std::chrono::seconds(10)));
    // Still 2, the same number as after the restart above: the profile override reached the engine
    // through a reload, without another start.
    EXPECT_EQ(journalCount(QStringLiteral("extension_start_requested")), startsBefore + 1);
    EXPECT_GE(journalCount(QStringLiteral("profile_overrides excludeDefaultRoute=true")), 1);
    EXPECT_FALSE(overrides->model()->hasAlert());

    // The running configuration, as a memory report records it, holds both exclusions
    // after the one the profile had.
    auto client = ZovavuNewStandaloneCommandClient();
    // Checked before the call below dereferences it.
    ASSERT_TRUE(client);
    // Asks for a memory report on demand, without any shortage of memory, because the report holds
    // a copy of the configuration in use. Reading that copy tests what the engine really runs and
    // not what the settings say.
    await(client->triggerOOMReport());
    const QString directory = ReportArchive::reportRoot() + QLatin1Char('/') + ReportArchive::directoryName(ReportType::oom);
    // The report is looked for repeatedly, since its files may appear a little after the command
    // has returned. The wait also makes sure that the list is not empty when its first entry is
    // taken.
    ASSERT_TRUE(waitUntil([&] { return !ReportManager::scan(ReportType::oom, directory).isEmpty(); }));
    const EngineReport report = ReportManager::scan(ReportType::oom, directory).first();
    QFile file(report.directory.toLocalFile() + QLatin1Char('/') + ReportArchive::configFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString running = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(running.contains(QStringLiteral("10.0.0.0/8")));
    EXPECT_TRUE(running.contains(QStringLiteral("0.0.0.0/31")));
    EXPECT_TRUE(running.contains(QStringLiteral("::/127")));

    // Waited for, so that the tunnel this test started does not run on into whatever comes next.
    await(ExtensionProfile::stopAll());
}
