// An SSH terminal window end to end: a throwaway sshd on loopback, the fake tailscaled
// listing build-server at 127.0.0.1 with sshd's host key, the real kelvra-system, and a
// window as the current user, read through its terminal's screen.

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleSSHFixture.h"

#include <QFile>
#include <QLabel>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using Kind = TerminalWrapperViewModel::Phase::Kind;

namespace {

// Both lambdas capture `this`: the factory hands every window an opener that leads back into the
// same group. The object must therefore stay where it was built, neither copied nor moved, for as
// long as a window may call back.
struct Windows {
    KelvraWindowGroup<TailscaleSSHPresentedSession> group { TailscaleSSHTerminalWindow::groupName, TailscaleSSHTerminalWindow::defaultSize,
        [this](const TailscaleSSHPresentedSession& session) -> QWidget* {
            return new TailscaleSSHTerminalWindow(session, { nullptr, [this](const auto& value) { group.open(value); }, {} });
        } };

    // A fresh UUID makes two calls present two different sessions even for the same host and user.
    // `hostKey` stands in for the fixture's own key line when a test wants a mismatch. The cast
    // holds because the group's factory creates no other window type.
    TailscaleSSHTerminalWindow* open(const TailscaleSSHFixture& fixture, std::optional<QString> hostKey = std::nullopt)
    {
        const TailscaleSSHPresentedSession session { QUuid::createUuid(), QStringLiteral("ts-ep"), QStringLiteral("build-server"),
            QStringLiteral("127.0.0.1"), TailscaleSSHFixture::userName(), QStringLiteral("xterm-256color"),
            { hostKey.value_or(fixture.sshd.hostKeyLine()) }, false };
        return static_cast<TailscaleSSHTerminalWindow*>(group.open(session));
    }
};

TerminalWrapperViewModel* modelOf(TailscaleSSHTerminalWindow* window) { return window->root()->viewModel(); }

// A missing screen text reads as an empty string, so waiting predicates can compare without a
// check. The session itself is dereferenced unchecked, so call this once the window is running.
QString screenOf(TailscaleSSHTerminalWindow* window) { return modelOf(window)->terminalSession()->screenText().value_or(QString()); }

// Types `line` as keys would and waits until the screen holds `expected` on a line of its own.
bool type(TailscaleSSHTerminalWindow* window, const QByteArray& line, const QString& expected)
{
    // The bytes go out as given, so callers end the line with \r, which is what the Enter key
    // sends.
    modelOf(window)->terminalSession()->sendInput(line);
    // List membership compares whole lines. An echoed command that carries a prompt or extra
    // characters does not count as the answer.
    return waitUntil([&] { return screenOf(window).split(QLatin1Char('\n')).contains(expected); }, kHostWait);
}

bool waitForPhase(TailscaleSSHTerminalWindow* window, Kind kind)
{
    // This looks at the current phase alone. A window that has already finished while `running` is
    // awaited uses up the whole kHostWait before the answer is false.
    return waitUntil([&] { return modelOf(window)->phase().kind == kind; }, kHostWait);
}

} // namespace

TEST(TailscaleSSHWindowEndToEnd, BannerEchoResizeExitCodeAndACleanExitClosingTheWindow)
{
    if (const auto missing = ThrowawaySshd::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    TailscaleSSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    Windows windows;
    TailscaleSSHTerminalWindow* window = windows.open(fixture);
    auto* banner = window->findChild<QLabel*>(QStringLiteral("kelvra.sshWindow.banner"));
    QStringList bannerTexts;
    // Connected before the first wait, so changes during connecting are seen. The label's text is
    // collected as it changes, and the check below does not depend on the banner still being shown
    // once the session runs.
    QObject::connect(modelOf(window), &TerminalWrapperViewModel::changed, window, [&] {
        if (!modelOf(window)->authBanner().value_or(QString()).isEmpty()) {
            bannerTexts.append(banner->text());
        }
    });
    ASSERT_TRUE(waitForPhase(window, Kind::running)) << modelOf(window)->phase().reason.value_or(TailscaleSSHEndReason {}).message().toStdString();
    ASSERT_FALSE(bannerTexts.isEmpty());
    // The pattern stops after the closing quote of the address, which leaves room for further
    // attributes in the tag.
    EXPECT_TRUE(bannerTexts.last().contains(QStringLiteral("<a href=\"%1\"").arg(ThrowawaySshd::bannerURL()))) << bannerTexts.last().toStdString();

    // The quotes keep the typed line from matching the answer.
    EXPECT_TRUE(type(window, "echo hel''lo\r", QStringLiteral("hello"))) << screenOf(window).toStdString();

    // The window's own size reached the remote terminal, and so does a new one.
    for (const QSize size : { QSize(), QSize(1040, 720) }) {
        // A default QSize is invalid, so the first round checks the size the window opened with
        // and the second resizes to 1040 by 720.
        if (size.isValid()) {
            // Taken before the resize, so the wait can tell the new grid from the old one. Without
            // it the expected numbers could be read too early.
            const auto before = modelOf(window)->terminalSession()->lastViewport();
            window->resize(size);
            ASSERT_TRUE(waitUntil([&] { return modelOf(window)->terminalSession()->lastViewport() != before; }, kHostWait));
        }
        const auto viewport = modelOf(window)->terminalSession()->lastViewport();
        ASSERT_TRUE(viewport);
        // stty prints rows before columns, so 30 rows of 100 columns must read "30 100". Clearing
        // first removes the previous round's answer, which could otherwise match.
        EXPECT_TRUE(type(window, "clear; stty size\r", QStringLiteral("%1 %2").arg(viewport->rows).arg(viewport->columns)))
            << screenOf(window).toStdString();
    }

    modelOf(window)->terminalSession()->sendInput("exit 3\r");
    ASSERT_TRUE(waitForPhase(window, Kind::finished));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("kelvra.sshWindow.endMessage"))->text(), QStringLiteral("Session ended (exit 3)."));
    // A non-zero exit code leaves the window open with its message, unlike the clean exit below.
    EXPECT_TRUE(window->isVisible());

    // The pointer clears itself when the window is deleted, and that is how the test notices the
    // closing.
    QPointer<TailscaleSSHTerminalWindow> second(windows.open(fixture));
    ASSERT_TRUE(waitForPhase(second, Kind::running));
    modelOf(second)->terminalSession()->sendInput("exit\r");
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }, kHostWait));
    // The window that ended with code 3 is still in the group, and the cleanly ended one has left
    // it.
    EXPECT_EQ(windows.group.windows(), QList<QWidget*> { window });
}

TEST(TailscaleSSHWindowEndToEnd, AWrongHostKeyEndsWithConnectionFailedBeforeAnyAuthentication)
{
    if (const auto missing = ThrowawaySshd::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    TailscaleSSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    QFile publicKey(fixture.sshd.userPublicKeyPath());
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    Windows windows;
    // The user's public key is a well-formed key line but not the one sshd presents, so the
    // connection fails on the comparison and not on parsing. Trimming drops the line end of the
    // key file.
    TailscaleSSHTerminalWindow* window = windows.open(fixture, QString::fromUtf8(publicKey.readAll()).trimmed());
    ASSERT_TRUE(waitForPhase(window, Kind::finished));
    const QString message = window->findChild<QLabel*>(QStringLiteral("kelvra.sshWindow.endMessage"))->text();
    EXPECT_TRUE(message.startsWith(QLatin1String("Connection failed: ")) && message.contains(QLatin1String("127.0.0.1"))) << message.toStdString();
    // Waiting for the preauth entry comes first, because "Accepted" would also be absent from a
    // log that sshd has not written yet.
    ASSERT_TRUE(fixture.sshd.waitForLog(QStringLiteral("[preauth]"))) << fixture.sshd.log().toStdString();
    EXPECT_FALSE(fixture.sshd.log().contains(QLatin1String("Accepted"))) << fixture.sshd.log().toStdString();
}
