// The set-up gate over a window's content: when it shows, that nothing behind it takes
// clicks, focus or shortcuts, its texts and buttons in each state and language, and the
// pictures. The monitor runs on Library's stand-ins with a scripted activation request.

#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupGate.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupGateModifier.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupStrings.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/screens/SetupTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kelvra {

// Stands in for the desktop's file manager on the test session's bus.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // The URIs received so far, in order of arrival; a test waits until this is no longer empty.
    QStringList shown;

public Q_SLOTS:
    // Exported on the bus by its name and argument types, so both must stay as the FileManager1
    // interface has them, or the call finds no method.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

namespace {

using test::await;
using test::SetupHarness;
using test::waitUntil;
using Kind = KelvraExtensionSetupState::Kind;
using Failure = KelvraSystemExtensionActivation::Failure;
using Status = HelperServiceManager::Status;

// Wider than the 560 pixels the card may take, so there is always some dimmed layer beside it to
// click on.
constexpr QSize windowSize(920, 760);

// The states a window can be brought into by GatedWindow::reach(). Each is reached through the
// monitor, the way the program would get there, and not by setting the gate.
enum class Situation { checking, active, activeHelperWaiting, awaitingApproval, notInInstallFolder, rebootRequired, failed };

// A window whose whole content lies under the gate: a button, a text field and a shortcut.
struct GatedWindow {
    // Declared before `window` so that it is destroyed after it: the modifier inside the window
    // refers to the harness's monitor.
    SetupHarness harness;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* content = new QWidget;
    // The layout of `content` makes the button and the field its children, so they are deleted
    // along with it and these pointers are only for looking.
    QPushButton* button = new QPushButton(QStringLiteral("Connect"));
    QLineEdit* field = new QLineEdit;
    KelvraSystemSetupGateModifier* modifier = nullptr;
    std::unique_ptr<test::ScopedEnvironment> installDir;
    QTemporaryDir elsewhere;
    int clicks = 0;
    int shortcuts = 0;

    // The service starts out not installed, and the monitor has not been asked to refresh yet.
    // Tests that need another state call reach() after this.
    explicit GatedWindow(KelvraLanguage language = KelvraLanguage::en, Status helper = Status::notFound,
                         std::chrono::milliseconds pollInterval = SetupHarness::pollInterval)
        : harness(false, helper, pollInterval)
    {
        content->setObjectName(QStringLiteral("content"));
        button->setObjectName(QStringLiteral("content.button"));
        field->setObjectName(QStringLiteral("content.field"));
        auto* column = new QVBoxLayout(content);
        column->addWidget(button);
        column->addWidget(field);
        column->addStretch(1);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // Owned by `content`, so it follows that widget: Qt does not fire a shortcut whose widget
        // is disabled, and the gate disables the content while it shows.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), content);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        modifier = new KelvraSystemSetupGateModifier(content, language, harness.monitor());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(modifier);
        window->resize(windowSize);
    }

    // Brings the monitor into the given situation and returns once the request has finished, so a
    // test can check the gate straight away. It is meant to be called on a fresh window, since it
    // sets only what differs from the starting state.
    void reach(Situation situation)
    {
        switch (situation) {
        case Situation::checking:
            return;
        case Situation::active:
        case Situation::activeHelperWaiting:
            // Set before the refresh below, so that the same pass sees both the helper and the
            // installed service.
            if (situation == Situation::activeHelperWaiting) {
                harness.setHelperStatus(Status::requiresApproval);
            }
            SystemExtension::shared().setInstalled(true);
            await(harness.monitor().refresh());
            return;
        // Nothing has to be set: the harness starts without the service, so a refresh alone leads
        // here.
        case Situation::awaitingApproval:
            await(harness.monitor().refresh());
            return;
        case Situation::notInInstallFolder:
            // Points the install folder at an empty temporary one, where the test program does not
            // lie. It has to happen after construction, because the harness clears this variable,
            // and the member keeps the setting for as long as the window lives.
            installDir = std::make_unique<test::ScopedEnvironment>("KELVRA_INSTALL_DIR", elsewhere.path().toUtf8());
            await(harness.monitor().refresh());
            return;
        case Situation::rebootRequired:
            // The type of the exception matters: this Failure leads to the restart state, while
            // the plain runtime_error in the next case ends as an ordinary failure with its text
            // shown.
            harness.failActivationWith(std::make_exception_ptr(Failure::restartIsRequired()));
            await(harness.monitor().requestActivation());
            return;
        case Situation::failed:
            harness.failActivationWith(std::make_exception_ptr(std::runtime_error("the tunnel service refused to start")));
            await(harness.monitor().requestActivation());
            return;
        }
    }

    void showOnScreen()
    {
        window->show();
        window->activateWindow();
        // Makes the window the active one for Qt even where no window manager answers
        // activateWindow(). Without an active window neither keyboard focus nor shortcuts would
        // work.
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }

    KelvraSystemSetupGate* gate() const { return modifier->gate(); }
    // The text as the user would read it: a missing and a hidden label both give an empty string.
    // isHidden() is asked rather than isVisible(), so that it also works while the window itself
    // has not been shown.
    QString label(const char* name) const
    {
        auto* found = gate()->findChild<KelvraTextLabel*>(QString::fromLatin1(name));
        return found && !found->isHidden() ? found->text() : QString();
    }
    // Null when there is no such button. The tests use the result directly, so a renamed button
    // shows up as a crash and not as a failed check.
    KelvraTextButton* gateButton(const char* name) const { return gate()->findChild<KelvraTextButton*>(QString::fromLatin1(name)); }
    QImage render() { return test::render(*window, windowSize); }
};

// True for the ancestor itself too, which isAncestorOf() alone would deny. No widget at all counts
// as outside, so having no focus is accepted.
bool inside(const QWidget* widget, const QWidget* ancestor)
{
    return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

TEST(KelvraSystemSetupGateTest, ShownExactlyWhileTheTunnelServiceNeedsTheUser)
{
    // A helper that waits for approval does not bring up the gate by itself; only the tunnel
    // service does. The first check of the monitor must not flash it either.
    const std::pair<Situation, bool> cases[] = {
        {Situation::checking, false},         {Situation::active, false},
        {Situation::activeHelperWaiting, false}, {Situation::awaitingApproval, true},
        {Situation::notInInstallFolder, true}, {Situation::rebootRequired, true},
        {Situation::failed, true},
    };
    for (const auto& [situation, shown] : cases) {
        SCOPED_TRACE(int(situation));
        GatedWindow window;
        window.reach(situation);
        EXPECT_EQ(window.modifier->isGateShown(), shown);
        EXPECT_EQ(window.content->isEnabled(), !shown);
    }
}

TEST(KelvraSystemSetupGateTest, ItGoesAsSoonAsTheServiceIsActive)
{
    GatedWindow window;
    window.reach(Situation::awaitingApproval);
    ASSERT_TRUE(window.modifier->isGateShown());
    SystemExtension::shared().setInstalled(true);
    // No refresh is asked for after the service turns up, so the monitor has to notice it by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return !window.modifier->isGateShown(); }));
    EXPECT_TRUE(window.content->isEnabled());
}

TEST(KelvraSystemSetupGateTest, ClicksFocusAndShortcutsNeverReachTheCoveredContent)
{
    GatedWindow window;
    window.showOnScreen();
    // The taps go to the window at this point and not to the button, so that whatever lies on top
    // there receives them. Taps aimed at the button would go past the gate.
    const QPoint onButton = window.button->mapTo(window.window.get(), window.button->rect().center());

    // Without the gate the same actions do reach the content, so the test can tell.
    window.reach(Situation::active);
    test::tap(window.window.get(), onButton);
    QTest::keyClick(window.window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(window.clicks, 1);
    ASSERT_EQ(window.shortcuts, 1);
    // Focus is placed in the content on purpose before the gate appears, so the gate has to take
    // it away and not merely refuse it later.
    window.field->setFocus();
    ASSERT_TRUE(window.field->hasFocus());

    SystemExtension::shared().setInstalled(false);
    await(window.harness.monitor().refresh());
    ASSERT_TRUE(window.modifier->isGateShown());
    EXPECT_FALSE(inside(QApplication::focusWidget(), window.content));
    test::tap(window.window.get(), onButton);
    test::tap(window.window.get(), QPoint(5, 5)); // the dimmed layer outside the card
    QTest::keyClick(window.window.get(), Qt::Key_K, Qt::ControlModifier);
    // Tab and Backtab take turns, so both directions are tried from wherever the focus is.
    for (int step = 0; step < 12; ++step) {
        // With no focused widget the key goes to the window, which may then pick the next one to
        // focus, just as for a real key press.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.window.get();
        QTest::keyClick(focused, step % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        // The message reads the focused widget without a null check. It is evaluated only on
        // failure, and inside() is true only for a widget that exists.
        EXPECT_FALSE(inside(QApplication::focusWidget(), window.content))
            << QApplication::focusWidget()->objectName().toStdString();
    }
    // Still the single click and shortcut from before the gate was up.
    EXPECT_EQ(window.clicks, 1);
    EXPECT_EQ(window.shortcuts, 1);
}

TEST(KelvraSystemSetupGateTest, OutsideTheInstallFolderItOffersOnlyTheFileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus (run inside scripts/with-test-session)";
    }
    FileManagerService service;
    // The object is registered before the name, so a caller that sees the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    GatedWindow window;
    window.reach(Situation::notInInstallFolder);
    window.render();
    EXPECT_EQ(window.gateButton("kelvra.systemSetup.openSettings")->title(), QStringLiteral("Show in file manager"));
    EXPECT_TRUE(window.gateButton("kelvra.systemSetup.requestAgain")->isHidden());
    test::tap(window.gateButton("kelvra.systemSetup.openSettings"));
    // The request travels over the bus and back into this same process, so it arrives only while
    // the event loop runs; a check right after the tap would come too early.
    EXPECT_TRUE(waitUntil([&] { return !service.shown.isEmpty(); }));
    EXPECT_EQ(service.shown, QStringList {QUrl::fromLocalFile(QCoreApplication::applicationFilePath()).toString()});
    // The name is given back because `service` ends with this test.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

TEST(KelvraSystemSetupGateTest, TheFirstButtonOpensTheNetworkSettingsOrSaysThereAreNone)
{
    // A small script named like the real settings program stands in for it. Running it leaves the
    // marker file behind, which proves the start without opening anything on the desktop.
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("opened"));
    QFile script(bin.filePath(QStringLiteral("nm-connection-editor")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Uses only the shell's own echo and an absolute path to the shell, so it still runs when PATH
    // holds nothing but this folder.
    script.write(QStringLiteral("#!/bin/sh\necho opened > '%1'\n").arg(marker).toUtf8());
    // Closed before it is run: the text may still sit in the buffer, and Linux can refuse to
    // execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Fixes the desktop, so the choice of settings program does not depend on where the tests are
    // run.
    test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "XFCE");

    GatedWindow window;
    window.reach(Situation::awaitingApproval);
    window.render();
    auto* openSettings = window.gateButton("kelvra.systemSetup.openSettings");
    EXPECT_EQ(openSettings->title(), QStringLiteral("Open network settings"));
    {
        // With only an empty folder on PATH no settings program can be found. The block limits
        // this to the first tap, and the notice must be there as soon as that tap returns.
        QTemporaryDir empty;
        test::ScopedEnvironment path("PATH", empty.path().toUtf8());
        test::tap(openSettings);
        EXPECT_EQ(window.label("kelvra.systemSetup.notice"), KelvraSystemSetupStrings::forLanguage(KelvraLanguage::en).settingsUnavailable);
    }
    test::ScopedEnvironment path("PATH", bin.path().toUtf8());
    test::tap(openSettings);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    // A later success must also remove the notice left by the first tap.
    EXPECT_TRUE(window.label("kelvra.systemSetup.notice").isEmpty());
}

TEST(KelvraSystemSetupGateTest, RequestAgainAsksTheMonitorAgain)
{
    GatedWindow window;
    window.reach(Situation::failed);
    window.render();
    // Counted after reach(), whose own activation request has already raised the number.
    const int before = window.harness.calls().ensureActive;
    test::tap(window.gateButton("kelvra.systemSetup.requestAgain"));
    EXPECT_TRUE(waitUntil([&] { return window.harness.calls().ensureActive == before + 1; }));
}

TEST(KelvraSystemSetupGateTest, AFailureReadsThePrefixOneBlankAndTheText)
{
    // The blank must be there for Japanese and Chinese as well, although those scripts do not put
    // blanks between sentences.
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ja, KelvraLanguage::zh}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        GatedWindow window(language);
        window.reach(Situation::failed);
        EXPECT_EQ(window.label("kelvra.systemSetup.message"),
                  KelvraSystemSetupStrings::forLanguage(language).failedPrefix + QStringLiteral(" the tunnel service refused to start"));
    }
}

TEST(KelvraSystemSetupGateTest, TheHelperLineFollowsTheHelperState)
{
    const KelvraSystemSetupStrings english = KelvraSystemSetupStrings::forLanguage(KelvraLanguage::en);
    // 42 is none of the named states; for such a value no helper line is shown at all. Not
    // registered and needing approval read the same, and the waiting line stays in each case.
    const std::pair<Status, QString> cases[] = {
        {Status(42), QString()},
        {Status::enabled, english.helperEnabled},
        {Status::requiresApproval, english.helperNeeded},
        {Status::notRegistered, english.helperNeeded},
        {Status::notFound, english.helperUnavailable},
    };
    for (const auto& [status, line] : cases) {
        SCOPED_TRACE(int(status));
        GatedWindow window(KelvraLanguage::en, status);
        window.reach(Situation::awaitingApproval);
        EXPECT_EQ(window.label("kelvra.systemSetup.helper"), line);
        EXPECT_EQ(window.label("kelvra.systemSetup.waiting"), english.waiting);
    }
}

TEST(KelvraSystemSetupGateTest, LanguagesWithoutTheirOwnSetReadEnglish)
{
    // Traditional Chinese reads the Simplified set and not English. German and Filipino have no
    // set of their own and fall back to English.
    const std::pair<KelvraLanguage, const char*> cases[] = {
        {KelvraLanguage::zhHant, "请启用 Kelvra 隧道服务"},
        {KelvraLanguage::zh, "请启用 Kelvra 隧道服务"},
        {KelvraLanguage::ru, "Включите службу туннеля Kelvra"},
        {KelvraLanguage::ja, "Kelvra のトンネルサービスを有効にしてください"},
        {KelvraLanguage::de, "Turn on the Kelvra tunnel service"},
        {KelvraLanguage::fil, "Turn on the Kelvra tunnel service"},
    };
    for (const auto& [language, title] : cases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        GatedWindow window(language);
        window.reach(Situation::awaitingApproval);
        EXPECT_EQ(window.label("kelvra.systemSetup.title"), QString::fromUtf8(title));
    }
    GatedWindow window(KelvraLanguage::de);
    window.reach(Situation::awaitingApproval);
    // Changed while the gate is up and with no refresh afterwards, so the modifier itself has to
    // renew the texts.
    window.modifier->setLanguage(KelvraLanguage::ru);
    EXPECT_EQ(window.label("kelvra.systemSetup.title"), QString::fromUtf8("Включите службу туннеля Kelvra"));
}

TEST(KelvraSystemSetupGateTest, TheApplicationBecomingActiveRefreshesShownOrNot)
{
    for (const Situation situation : {Situation::active, Situation::awaitingApproval}) {
        SCOPED_TRACE(int(situation));
        // No poll may come between: only becoming active asks again here.
        GatedWindow window(KelvraLanguage::en, Status::notFound, std::chrono::hours(1));
        window.reach(situation);
        // Taken after reach(), because its refresh asks for the installed state too.
        const int before = window.harness.calls().isInstalled;
        // The signal is emitted by hand, so no real change of focus between applications is
        // needed.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_TRUE(waitUntil([&] { return window.harness.calls().isInstalled > before; }));
        const int after = window.harness.calls().isInstalled;
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QApplication::processEvents();
        // Losing the active state must not ask again. Events are processed first, so that a
        // refresh started by mistake would have had its chance to count.
        EXPECT_EQ(window.harness.calls().isInstalled, after);
    }
}

TEST(KelvraSystemSetupGateTest, ABuildWithoutTheSystemExtensionNeverShowsIt)
{
    GatedWindow shown;
    shown.reach(Situation::awaitingApproval);
    ASSERT_TRUE(shown.modifier->isGateShown());
    // Switched off only now, because building the harness turns it on. The second modifier shares
    // a monitor that already has the first gate up, so the flag alone makes the difference.
    Variant::useSystemExtension = false;
    KelvraSystemSetupGateModifier other(new QWidget, KelvraLanguage::en, shown.harness.monitor());
    EXPECT_FALSE(other.isGateShown());
    Variant::useSystemExtension = true;
}

// As a new user would meet it: the tunnel service is not where KELVRA_SYSTEM_BIN names it, so
// the gate shows the failure; copying the program there lets the gate go within one poll.
TEST(KelvraSystemSetupGateTest, ANewUserCopiesTheTunnelServiceIntoPlace)
{
    QTemporaryDir folder;
    // Only the path is made up here; no file exists yet, which is the failure the first half of
    // the test needs.
    const QString program = folder.filePath(QStringLiteral("kelvra-system"));
    test::ScopedEnvironment bin("KELVRA_SYSTEM_BIN", program.toUtf8());
    GatedWindow window;
    // Has to come after the window is built, because the harness sets the installed state when it
    // is constructed and would hide what the program's presence gives.
    SystemExtension::shared().resetInstalled();
    // Must precede launch(), or the first activation request would take the scripted path and
    // succeed.
    window.harness.useRealActivation();
    await(window.harness.monitor().launch());
    ASSERT_TRUE(window.modifier->isGateShown());
    // The failure has to name the full path, so that the user can tell where the program is
    // expected.
    EXPECT_TRUE(window.label("kelvra.systemSetup.message").contains(program));
    test::saveScreenPng(window.render(), QStringLiteral("gate-new-user-missing-en"));

    ASSERT_TRUE(QFile::copy(kelvra::test::kelvraSystemProgram(), program));
    // Allows 5 * 60 + 2000 = 2300 ms: a few polls and a margin for a slow machine. No refresh is
    // requested, so polling must find the program.
    EXPECT_TRUE(waitUntil([&] { return !window.modifier->isGateShown(); }, std::chrono::milliseconds(5 * SetupHarness::pollInterval.count() + 2000)));
    EXPECT_TRUE(window.content->isEnabled());
    test::saveScreenPng(window.render(), QStringLiteral("gate-new-user-installed-en"));
}

TEST(KelvraSystemSetupGateTest, Pictures)
{
    struct State {
        const char* name;
        Situation situation;
        Status helper;
    };
    // Each state is paired with a different helper status, so the pictures also show the helper
    // line in its variants, including the one where it is left out.
    const State states[] = {
        {"awaiting", Situation::awaitingApproval, Status::requiresApproval},
        {"not-in-install-folder", Situation::notInInstallFolder, Status(42)},
        {"restart", Situation::rebootRequired, Status::enabled},
        {"failed", Situation::failed, Status::notFound},
    };
    const std::pair<const char*, KelvraLanguage> languages[] = {
        {"en", KelvraLanguage::en}, {"ar", KelvraLanguage::ar}, {"ja", KelvraLanguage::ja},
        {"ru", KelvraLanguage::ru}, {"zh", KelvraLanguage::zh},
    };
    // Five languages with four states each give twenty pictures, with names such as
    // gate-failed-ru.
    for (const auto& [language, value] : languages) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(language) + " " + state.name);
            GatedWindow window(value, state.helper);
            window.window->setLayoutDirection(test::direction(value));
            window.reach(state.situation);
            const QImage image = window.render();
            test::saveScreenPng(image, QStringLiteral("gate-%1-%2").arg(QLatin1String(state.name), QLatin1String(language)));
            // The card stays inside the window and at most 560 pixels wide.
            const QRect card = window.gate()->card()->geometry();
            EXPECT_LE(card.width(), KelvraSystemSetupGate::cardMaximumWidth);
            // The card's geometry is relative to its parent and is compared with the gate's own
            // rectangle, so this holds only while the card is a direct child of the gate.
            EXPECT_TRUE(window.gate()->rect().contains(card));
        }
    }
}

} // namespace
} // namespace kelvra

#include "SystemSetupGateTest.moc"
