// The SSH terminal windows offscreen, driven on objectNames against the scripted
// kelvra-system: the window's own keys, its File menu, the overlays and the end bar, the
// terminal's output and title, links, the appearance a window takes when it opens, and a
// picture of every state in English, Arabic and Japanese.

#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearance.h"
#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "Library/storage/TerminalAppearancePreferences.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <span>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using Kind = TerminalWrapperViewModel::Phase::Kind;

namespace {

// Works only for a window opened with a session: without one, root() is null, as the bare window
// in the File menu test shows.
TerminalWrapperViewModel* modelOf(TailscaleSSHTerminalWindow* window) { return window->root()->viewModel(); }

// The same precondition as modelOf. Keys are sent to this inner view and not to the window,
// because it holds the keyboard focus in a running window.
AppTerminalView* terminalOf(TailscaleSSHTerminalWindow* window)
{
    // The path runs from the window's root through its content and the surface view down to the
    // widget that takes the keys.
    return window->root()->content()->surfaceView()->terminalView();
}

// Opens a window and waits until the peer holds its session.
TailscaleSSHTerminalWindow* openRunning(SSHWindows& windows, ScriptedCommandPeer& peer, const TailscaleSSHPresentedSession& session)
{
    // Counted before the window opens, so that the wait below is for this window's session and not
    // for an earlier one: with one session already there, it waits for two.
    const int before = int(peer.sshSessions().size());
    TailscaleSSHTerminalWindow* window = windows.open(session);
    EXPECT_TRUE(peer.waitForSSHSessions(before + 1));
    // The peer may have the session before the model has heard back, and input sent before the
    // model holds it is dropped. EXPECT is used because googletest's ASSERT macros can only return
    // from a void function.
    EXPECT_TRUE(waitUntil([&] { return modelOf(window)->holdsSession(); }, std::chrono::seconds(20)));
    return window;
}

// Turns a menu into a plain list, with "-" for a separator, so that one comparison checks the
// items, their order and the separators. Texts are taken raw, so a doubled ampersand stays
// doubled.
QStringList actionTexts(const QMenu* menu)
{
    // Filled in menu order; an empty menu gives an empty list.
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// A terminal that has no screen text yet reads as an empty string, so a waitUntil on contains()
// simply polls again.
QString screenOf(TailscaleSSHTerminalWindow* window) { return modelOf(window)->terminalSession()->screenText().value_or(QString()); }

// Records the links handed to the desktop.
class LinkRecorder : public QObject {
    Q_OBJECT

public:
    LinkRecorder()
    {
        // The list also holds schemes the window must refuse. With a handler here, a link that
        // slipped through would be recorded and fail the comparison instead of going to the
        // platform. Qt calls the slot by its name, so "open" must stay a slot that takes one QUrl.
        for (const char* scheme : { "http", "https", "mailto", "file", "javascript" }) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~LinkRecorder() override
    {
        // URL handlers are global to the process. One left behind would still name this object
        // after its end, so this list must match the one in the constructor.
        for (const char* scheme : { "http", "https", "mailto", "file", "javascript" }) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Links in the order they were opened; a test clears it before it checks a new group.
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

} // namespace

// The peer numbers its sessions in the order it takes them: 0 is the first window's and 1 its
// duplicate's. The byte checks below rely on that.
TEST(SSHWindow, CtrlShiftNDuplicatesCtrlShiftWClosesOnlyThatWindowAndCtrlWReachesTheTerminal)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    const TailscaleSSHPresentedSession session = sshSession();
    TailscaleSSHTerminalWindow* first = openRunning(windows, peer, session);
    EXPECT_EQ(first->objectName(), QStringLiteral("kelvra.sshWindow"));
    EXPECT_EQ(first->size(), TailscaleSSHTerminalWindow::defaultSize);
    // The focus must be in the terminal, or the key presses below would not show that the window
    // takes its shortcuts ahead of it.
    EXPECT_TRUE(terminalOf(first)->hasFocus());

    // Sent to the terminal view, although the window is what must act on it. Session 0's exact
    // input, checked further down, also shows that this press left no byte behind.
    QTest::keyClick(terminalOf(first), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The duplicate is complete only once its own start has reached the peer, so this wait comes
    // before the window list is read.
    ASSERT_TRUE(peer.waitForSSHSessions(2));
    ASSERT_EQ(windows.windows().size(), 2);
    TailscaleSSHTerminalWindow* second = windows.windows().at(1);
    ASSERT_TRUE(second->session());
    // A duplicate is a session of its own, so it must carry a new identifier.
    EXPECT_NE(second->session()->identifier, session.identifier);
    // With the identifier set back to the original's, one comparison covers all the rest of the
    // session's value.
    TailscaleSSHPresentedSession same = *second->session();
    same.identifier = session.identifier;
    EXPECT_EQ(same, session);
    // What went over the wire must agree as well, not only the values that the windows hold.
    EXPECT_EQ(peer.sshSessions().at(1).options, peer.sshSessions().at(0).options);

    // Keys that are not exactly Ctrl+Shift with N, W or Q stay the terminal's.
    ASSERT_TRUE(waitUntil([&] { return modelOf(second)->holdsSession(); }, std::chrono::seconds(20)));
    // One modifier too many: with Alt added this is no longer the shortcut, so no third window may
    // open.
    QTest::keyClick(terminalOf(second), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Ctrl with a letter sends that letter's place in the alphabet: Q is the 17th, so the terminal
    // sends 0x11.
    QTest::keyClick(terminalOf(second), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(terminalOf(first), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(terminalOf(first), Qt::Key_N, Qt::ControlModifier);
    // Ctrl+N was pressed last in this window, so once its 0x0e has arrived, the byte of the Ctrl+W
    // before it has arrived too.
    ASSERT_TRUE(peer.waitForSSHSession(0, [](const auto& s) { return s.input.contains('\x0e'); }));
    // W is the 23rd letter and N the 14th, hence 0x17 and then 0x0e. The comparison is exact, so
    // an extra byte fails it.
    EXPECT_EQ(peer.sshSessions().at(0).input, QByteArray("\x17\x0e"));
    // Only the presence of 0x11 is asked for, because the press with Alt before it may have sent
    // bytes of its own.
    ASSERT_TRUE(peer.waitForSSHSession(1, [](const auto& s) { return s.input.contains('\x11'); }));
    // Still two: none of the four key presses opened or closed a window.
    EXPECT_EQ(windows.windows().size(), 2);

    // A QPointer turns null when its object is destroyed, so the wait below is for the real end of
    // the window and not just for its hiding.
    QPointer<TailscaleSSHTerminalWindow> closing(second);
    QTest::keyClick(terminalOf(second), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));
    EXPECT_EQ(windows.windows(), QList<TailscaleSSHTerminalWindow*> { first });
    EXPECT_TRUE(first->isVisible());
    // Both are needed: the peer was asked to close the session, and the connection behind it is
    // gone.
    ASSERT_TRUE(peer.waitForSSHSession(1, [](const auto& s) { return s.closeRequested && s.connectionClosed; }));
    // Each window has its own connection, so closing the duplicate must leave the first one's
    // open.
    EXPECT_FALSE(peer.sshSessions().at(0).connectionClosed);

    // This is the last window in the list. It has to be gone before the bare window is tried,
    // since that part expects an empty list.
    QPointer<TailscaleSSHTerminalWindow> quitting(first);
    QTest::keyClick(terminalOf(first), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return quitting.isNull(); }));

    // A window without a session duplicates nothing but still closes.
    QPointer<TailscaleSSHTerminalWindow> bare(new TailscaleSSHTerminalWindow(std::nullopt, { nullptr, [&](const auto& value) {
        // If the duplicate shortcut called this, a window would join the list; the list staying
        // empty proves that it did not.
        windows.open(value);
    }, {} }));
    // This window is made here and not by SSHWindows, so it needs the attribute to delete itself
    // on close; otherwise the pointer would never turn null.
    bare->setAttribute(Qt::WA_DeleteOnClose);
    bare->show();
    // The key goes to the window itself, since without a session there is no terminal to press it
    // in.
    QTest::keyClick(bare, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(windows.windows().isEmpty());
    QTest::keyClick(bare, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return bare.isNull(); }));
}

TEST(SSHWindow, FileMenuIsOneNewWindowOrTheSubmenuOfOtherQuickConnectPeers)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    // The ampersand is there on purpose: Qt menus read a single one as a mnemonic mark, so the
    // item must show it doubled.
    const TailscaleSSHPresentedSession session = sshSession(QStringLiteral("build&box"));
    TailscaleSSHTerminalWindow* window = openRunning(windows, peer, session);
    // Takes host and address first for easy reading, while the entry itself wants tag, host,
    // address and id in that order.
    const auto entry = [](const QString& host, const QString& address, const QString& tag, const QString& id) {
        return TailscaleSSHPeerEntry { tag, host, address, id, {} };
    };
    // A peer is the window's own only when address and endpoint tag both match. This entry matches
    // in both; each of the next two differs in just one and so counts as another peer.
    const TailscaleSSHPeerEntry own = entry(session.hostName, session.peerAddress, session.endpointTag, QStringLiteral("own"));
    const TailscaleSSHPeerEntry otherTag = entry(QStringLiteral("twin"), session.peerAddress, QStringLiteral("ts-other"), QStringLiteral("twin"));
    const TailscaleSSHPeerEntry otherAddress = entry(QStringLiteral("db"), QStringLiteral("100.64.0.9"), session.endpointTag, QStringLiteral("db"));

    // The starting point: with nothing in the store there is just the plain item.
    EXPECT_EQ(actionTexts(window->fileMenu()), QStringList { QStringLiteral("New Window") });
    // Knowing the peers is not enough to list them: twin and db stay out of the menu until their
    // ids are among the quick connect ones.
    windows.peerStore.setSSHPeers({ own, otherTag, otherAddress });
    windows.peerStore.setQuickConnectPeerIDs({ QStringLiteral("own") });
    // The window's own peer is no other peer: still the one item.
    ASSERT_EQ(actionTexts(window->fileMenu()), QStringList { QStringLiteral("New Window") });
    // The shortcut sits on the plain item as long as there is no submenu, and moves to the
    // duplicate item once there is one.
    EXPECT_EQ(window->fileMenu()->actions().first()->shortcut(), TerminalCommands::newWindowShortcut);

    windows.peerStore.setQuickConnectPeerIDs({ QStringLiteral("own"), QStringLiteral("twin"), QStringLiteral("db") });
    // The actions are fetched again after the store has changed, so no pointer from the earlier
    // menu is used.
    ASSERT_EQ(window->fileMenu()->actions().size(), 1);
    QMenu* submenu = window->fileMenu()->actions().first()->menu();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(window->fileMenu()->actions().first()->text(), QStringLiteral("New Window"));
    // The window's own host comes first, then a separator, then the other peers. The own entry is
    // not listed a second time, which puts twin at index 2 and db at index 3.
    EXPECT_EQ(actionTexts(submenu), (QStringList { QStringLiteral("build&&box"), QStringLiteral("-"), QStringLiteral("twin"), QStringLiteral("db") }));
    EXPECT_EQ(submenu->actions().first()->shortcut(), TerminalCommands::newWindowShortcut);

    // The duplicate item copies this window's session; a peer's item opens that peer.
    submenu->actions().first()->trigger();
    submenu->actions().at(3)->trigger();
    // Session 0 is the original window's, 1 the duplicate's and 2 that of db.
    ASSERT_TRUE(peer.waitForSSHSessions(3));
    EXPECT_EQ(peer.sshSessions().at(1).options.peerAddress, session.peerAddress);
    EXPECT_EQ(peer.sshSessions().at(2).options.peerAddress, QStringLiteral("100.64.0.9"));
    EXPECT_EQ(windows.windows().size(), 3);

    // A window without a session has no terminal items.
    TailscaleSSHTerminalWindow bare(std::nullopt, {});
    // The menu exists even here but is empty, so callers may ask for it without checking for a
    // session first.
    EXPECT_TRUE(bare.fileMenu()->isEmpty());
    EXPECT_FALSE(bare.root());
}

TEST(SSHWindow, BannerOutputTitleAndTheEnds)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    LinkRecorder links;
    TailscaleSSHTerminalWindow* window = openRunning(windows, peer, sshSession());
    // The overlay's widgets exist from the start and are only shown and hidden, so they can be
    // looked up once here.
    auto* bannerBox = window->findChild<QWidget*>(QStringLiteral("kelvra.sshWindow.bannerBox"));
    auto* banner = window->findChild<QLabel*>(QStringLiteral("kelvra.sshWindow.banner"));
    auto* connecting = window->findChild<QWidget*>(QStringLiteral("kelvra.sshWindow.connecting"));
    // Stops here if a name has changed, before the pointers are used.
    ASSERT_TRUE(bannerBox && banner && connecting);
    // Holding a session is not being ready: the connecting overlay stays until the peer reports
    // ready.
    EXPECT_TRUE(connecting->isVisible());
    EXPECT_FALSE(bannerBox->isVisible());

    // Banner text comes from the remote side, so it holds the awkward cases at once: markup, a
    // lone ampersand, a link with an ampersand in its query, and a full stop right after the link.
    peer.sendSSHBanner(0, QStringLiteral("<b>Hi</b> & check https://login.example/a?b=1&c=2. Then wait"));
    ASSERT_TRUE(waitUntil([&] { return bannerBox->isVisible(); }));
    EXPECT_LE(bannerBox->width(), TerminalSessionContentView::bannerMaximumWidth);
    // The markup must appear as text, so it is escaped, and so is the ampersand inside the link's
    // address. Only the anchor around the link is real markup.
    EXPECT_TRUE(banner->text().contains(QLatin1String("&lt;b&gt;Hi&lt;/b&gt; &amp; check <a href=\"https://login.example/a?b=1&amp;c=2\"")));
    EXPECT_TRUE(banner->text().contains(QLatin1String("text-decoration:underline")));
    // The full stop that ends the sentence belongs to the text, not to the link.
    EXPECT_TRUE(banner->text().contains(QLatin1String("</a>. Then wait")));
    // Emitting the label's signal stands for a click. The address arrives unescaped, and of the
    // two only the https one may be opened.
    Q_EMIT banner->linkActivated(QStringLiteral("https://login.example/a?b=1&c=2"));
    Q_EMIT banner->linkActivated(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(links.opened, QStringList { QStringLiteral("https://login.example/a?b=1&c=2") });

    peer.sendSSHReady(0);
    ASSERT_TRUE(waitUntil([&] { return !connecting->isVisible(); }));
    // Ready drops the banner as well as the overlay, since it only concerned signing in.
    EXPECT_FALSE(modelOf(window)->authBanner());

    // ESC ]0; up to BEL sets the terminal's title. Here it is only spaces, and the window must
    // keep the host name instead of showing a blank title.
    peer.sendSSHOutput(0, "hello from the peer\r\n\x1b]0;   \x07");
    ASSERT_TRUE(waitUntil([&] { return screenOf(window).contains(QLatin1String("hello from the peer")); }, std::chrono::seconds(20)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("build-box"));
    peer.sendSSHOutput(0, "\x1b]0;ops@build-box: ~\x07");
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == QLatin1String("ops@build-box: ~"); }));

    // Drops the banner's link, so that the next comparison sees only the links from the loop.
    links.opened.clear();
    // Links from terminal output pass through the delegate: https and mailto go on, the others are
    // dropped. The recorder also handles javascript and file, so their absence from its list means
    // something.
    for (const char* link : { "https://example.org/x", "mailto:ops@example.org", "javascript:alert(1)", "file:///etc/passwd", "not a url" }) {
        modelOf(window)->extras()->terminalSurfaceOpenURL(QString::fromLatin1(link), TerminalOpenURLKind::text);
    }
    EXPECT_EQ(links.opened, (QStringList { QStringLiteral("https://example.org/x"), QStringLiteral("mailto:ops@example.org") }));

    // A code other than 0 keeps the window open, so that the user can read why the session ended.
    peer.sendSSHExit(0, 3);
    auto* endBar = window->findChild<QWidget*>(QStringLiteral("kelvra.sshWindow.endBar"));
    ASSERT_TRUE(waitUntil([&] { return endBar->isVisible(); }));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("kelvra.sshWindow.endMessage"))->text(), QStringLiteral("Session ended (exit 3)."));
    QPointer<TailscaleSSHTerminalWindow> closing(window);
    // The window must be looked up through the pointer afterwards, because this click destroys it.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("kelvra.sshWindow.close")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));

    // A clean exit closes the window without a bar.
    QPointer<TailscaleSSHTerminalWindow> clean(openRunning(windows, peer, sshSession()));
    // The peer keeps counting after the first window has gone, so the second window's session is
    // number 1.
    peer.sendSSHExit(1, 0);
    ASSERT_TRUE(waitUntil([&] { return clean.isNull(); }));
    EXPECT_TRUE(windows.windows().isEmpty());
}

TEST(SSHWindow, ATerminalNotificationGoesToTheDesktop)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    TailscaleSSHTerminalWindow* window = openRunning(windows, peer, sshSession());
    // OSC 777 carries a notification's title and body, separated by semicolons. The body holds an
    // ampersand and angle brackets to show that it is handed on unescaped.
    peer.sendSSHOutput(0, "\x1b]777;notify;Build;done & <ok>\x07");
    ASSERT_TRUE(waitUntil([&] { return !windows.notifications.isEmpty(); }, std::chrono::seconds(20)));
    // An entry reads as title, bar and body.
    EXPECT_EQ(windows.notifications, QStringList { QStringLiteral("Build|done & <ok>") });
    EXPECT_EQ(modelOf(window)->terminalState()->lastDesktopNotificationTitle(), QStringLiteral("Build"));
}

TEST(SSHWindow, AThemeChangeReachesWindowsOpenedAfterItOnly)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    // Opened without waiting for the peer: the theme is settled when the window opens and needs no
    // running session.
    TailscaleSSHTerminalWindow* before = windows.open(sshSession());
    const TerminalTheme original = modelOf(before)->terminalState()->theme();
    // The light and the dark theme are both changed, so the result does not hang on just one of
    // them.
    SharedPreferences::tailscaleSSHGhosttyLightTheme.set(QStringLiteral("Acacia Morning"));
    SharedPreferences::tailscaleSSHGhosttyDarkTheme.set(QStringLiteral("Aardvark Blue"));
    TailscaleSSHTerminalWindow* after = windows.open(sshSession());
    // An open window keeps the theme it started with, even after another window has read the new
    // preferences.
    EXPECT_EQ(modelOf(before)->terminalState()->theme(), original);
    EXPECT_NE(modelOf(after)->terminalState()->theme(), original);
    // Differing from the old theme is not enough; it must be exactly what the preferences now
    // give.
    EXPECT_EQ(modelOf(after)->terminalState()->theme(), TerminalAppearance::read().theme());
}

TEST(SSHWindow, ClipboardQuestionsWaitForTheUsersAnswer)
{
    ScriptedCommandPeer peer;
    SSHWindows windows;
    TailscaleSSHTerminalWindow* window = openRunning(windows, peer, sshSession());
    // Each row is one question with the button that answers it and the answer expected. A paste is
    // tried both ways.
    const struct {
        TerminalClipboardConfirmation reason;
        const char* button;
        bool allowed;
    } rows[] = {
        { TerminalClipboardConfirmation::unsafePaste, "kelvra.sshWindow.clipboardAllow", true },
        { TerminalClipboardConfirmation::unsafePaste, "kelvra.sshWindow.clipboardCancel", false },
        { TerminalClipboardConfirmation::programRead, "kelvra.sshWindow.clipboardAllow", true },
    };
    for (const auto& row : rows) {
        // Optional, so that "not answered yet" differs from "refused". The callback holds a
        // reference to it, so the row must not end before the answer is in.
        std::optional<bool> answer;
        modelOf(window)->extras()->terminalSurfaceConfirmClipboard(row.reason, QStringLiteral("make\nmake install"),
            [&](bool allowed) { answer = allowed; });
        // Found right after the call, which means that the call returns while the question is
        // still open and does not block.
        QPointer<QMessageBox> box = window->findChild<QMessageBox*>(QStringLiteral("kelvra.sshWindow.clipboardQuestion"));
        ASSERT_TRUE(box);
        // A paste shows the text at stake, line breaks included, so the user can judge it.
        if (row.reason == TerminalClipboardConfirmation::unsafePaste) {
            EXPECT_EQ(box->informativeText(), QStringLiteral("make\nmake install"));
        }
        EXPECT_FALSE(answer);
        QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(row.button)), Qt::LeftButton);
        // Waiting for the box to go as well keeps the next row's findChild from picking up this
        // row's box.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value() && box.isNull(); }));
        EXPECT_EQ(answer, row.allowed);
    }
}

// The window in each state a person should look at, in test-output/ssh/.
TEST(SSHWindowPictures, ConnectingRunningAndEachEnd)
{
    ScriptedCommandPeer peer;
    // The peer's number for the next session. The peer lives through all languages and each uses
    // three sessions, so the second language begins at 3.
    int index = 0;
    for (const QString& language : LanguageScope::renderLanguages()) {
        // Set before the windows are made, so they are built in this language, and destroyed after
        // them.
        LanguageScope scope(language);
        SSHWindows windows;
        const auto save = [&](TailscaleSSHTerminalWindow* window, const QString& name) {
            // Showing and laying out widgets posts further events, so several rounds are run
            // before the picture is taken.
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::processEvents();
            }
            const QString path = outputDirectory(QStringLiteral("ssh")) + QLatin1Char('/') + name + QLatin1Char('-') + language + QStringLiteral(".png");
            EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        };
        TailscaleSSHTerminalWindow* window = openRunning(windows, peer, sshSession());
        peer.sendSSHBanner(index, QStringLiteral("Welcome to build-box.\nTo authenticate, visit:\n\n\thttps://login.tailscale.example/a/5c2f9e0d1b\n\n"
                                                  "This check expires in 10 minutes; every connection is logged and reviewed by the security team."));
        ASSERT_TRUE(waitUntil([&] { return modelOf(window)->authBanner().has_value(); }));
        save(window, QStringLiteral("connecting-banner"));
        peer.sendSSHReady(index);
        peer.sendSSHOutput(index, "\x1b[1;32mops@build-box\x1b[0m:\x1b[1;34m~\x1b[0m$ uname -a\r\nLinux build-box 6.1.0 x86_64 GNU/Linux\r\n"
                                  "\x1b[1;32mops@build-box\x1b[0m:\x1b[1;34m~\x1b[0m$ ");
        // Waits for the command's output to be on the screen; a picture taken straight after
        // sending could show an empty terminal.
        ASSERT_TRUE(waitUntil([&] { return screenOf(window).contains(QLatin1String("GNU/Linux")); }, std::chrono::seconds(20)));
        save(window, QStringLiteral("running"));
        // Only the picture matters here, so the answer is thrown away.
        modelOf(window)->extras()->terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation::unsafePaste,
            QStringLiteral("make\nsudo make install"), [](bool) {});
        auto* question = window->findChild<QMessageBox*>(QStringLiteral("kelvra.sshWindow.clipboardQuestion"));
        ASSERT_TRUE(question);
        // The question is grabbed on its own and not through save, so it needs the same rounds of
        // events.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(question->grab().save(outputDirectory(QStringLiteral("ssh")) + QStringLiteral("/paste-question-") + language + QStringLiteral(".png")));
        // Dismissed now, so that it is not left open while the end states are pictured.
        question->reject();
        // From here index is the next free session, which is why the exit of the window still open
        // is sent to index - 1.
        ++index;

        // No row is a clean exit, since that would close the window and leave nothing to picture.
        // The signal row has code 0 and still counts as an end worth showing.
        const struct {
            const char* name;
            qint32 code;
            std::optional<QString> signal;
            std::optional<QString> error;
        } ends[] = {
            { "end-exit", 3, std::nullopt, std::nullopt },
            { "end-signal", 0, QStringLiteral("HUP"), std::nullopt },
            { "end-error", 0, std::nullopt, QStringLiteral("The host key of 100.64.0.7 does not match any key the tailnet announces for it.") },
        };
        // The first end uses the window that is already running, so its bar appears together with
        // earlier output.
        peer.sendSSHExit(index - 1, ends[0].code, ends[0].signal, ends[0].error);
        ASSERT_TRUE(waitUntil([&] { return modelOf(window)->phase().kind == Kind::finished; }));
        save(window, QString::fromLatin1(ends[0].name));
        // A session ends only once, so each of the remaining ends gets a new window and the next
        // number.
        for (const auto& end : std::span(ends).subspan(1)) {
            TailscaleSSHTerminalWindow* ending = openRunning(windows, peer, sshSession());
            peer.sendSSHReady(index);
            peer.sendSSHExit(index, end.code, end.signal, end.error);
            // Raised only after both messages have gone out, so that they reach the session just
            // opened.
            ++index;
            ASSERT_TRUE(waitUntil([&] { return modelOf(ending)->phase().kind == Kind::finished; }));
            save(ending, QString::fromLatin1(end.name));
        }
    }
}

#include "SSHWindowTest.moc"
