// The SSH session's view model against the scripted kelvra-system: how a session ends and
// what its window then reads, the bytes that reach the peer, and starts and closes that
// must do nothing.

#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperViewModel.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "Library/core/DomainError.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using Kind = TerminalWrapperViewModel::Phase::Kind;

namespace {

// A view model whose session the scripted peer has taken.
struct Started {
    // On the heap, so that tests reach it by pointer and it goes together with this struct.
    std::unique_ptr<TerminalWrapperViewModel> model = std::make_unique<TerminalWrapperViewModel>();
    // How often the model asked for its window to be closed; only a clean exit should raise it.
    int windowCloses = 0;

    // When it returns, the peer has the session and the model holds it, but the phase is still
    // connecting: ready is left for the test to send.
    Started(ScriptedCommandPeer& peer, const TailscaleSSHPresentedSession& session = sshSession())
    {
        // The callback keeps this object's address, so a Started must stay where it was built; a
        // test that has to end one early puts it in a unique_ptr.
        model->onWindowClose = [this] { ++windowCloses; };
        const int before = int(peer.sshSessions().size());
        // Runs the event loop until the coroutine is done, which lets the peer's reply come in.
        QCoro::waitFor(model->start(session));
        EXPECT_TRUE(peer.waitForSSHSessions(before + 1));
        EXPECT_TRUE(model->holdsSession());
    }

    // Gives false after twenty seconds, so callers wrap it in ASSERT.
    bool waitForPhase(Kind kind)
    {
        return waitUntil([&] { return model->phase().kind == kind; }, std::chrono::seconds(20));
    }
};

} // namespace

TEST(TerminalWrapperViewModel, StartSendsTheSessionsOptionsAtEightyByTwentyFour)
{
    ScriptedCommandPeer peer;
    const TailscaleSSHPresentedSession session = sshSession();
    Started started(peer, session);
    // 80 by 24 is the size sent when the terminal has not reported one yet.
    const ZovavuTailscaleSSHOptions options = peer.sshSessions().first().options;
    EXPECT_EQ(options, (ZovavuTailscaleSSHOptions { session.endpointTag, session.peerAddress, session.username, session.terminalType, 80, 24,
                           session.hostKeys, true }));
    // A taken start is not a ready session, so the phase does not move yet.
    EXPECT_EQ(started.model->phase(), TerminalWrapperViewModel::Phase::connecting());
}

TEST(TerminalWrapperViewModel, EachEndGivesItsReasonTextAndOnlyACleanExitClosesTheWindow)
{
    // The rows show the order of the choice: an error text comes first, then a signal or a code
    // other than 0, and only what remains is clean. Code 2 with "channel lost %1" is therefore an
    // error, and code 0 with TERM is an exit. The %1 in that error text must come out as it went
    // in.
    const struct {
        const char* name;
        qint32 code;
        std::optional<QString> signal;
        std::optional<QString> error;
        TailscaleSSHEndReason reason;
        QString text;
        int windowCloses;
    } rows[] = {
        { "clean", 0, std::nullopt, std::nullopt, TailscaleSSHEndReason::cleanExit(), QStringLiteral("Session ended."), 1 },
        { "empty texts are absent", 0, QString(), QString(), TailscaleSSHEndReason::cleanExit(), QStringLiteral("Session ended."), 1 },
        { "signal with code 0", 0, QStringLiteral("TERM"), std::nullopt, TailscaleSSHEndReason::exit(0, QStringLiteral("TERM")),
            QStringLiteral("Session ended (exit 0, signal TERM)."), 0 },
        { "code", 3, std::nullopt, std::nullopt, TailscaleSSHEndReason::exit(3, std::nullopt), QStringLiteral("Session ended (exit 3)."), 0 },
        { "negative code", -1, std::nullopt, std::nullopt, TailscaleSSHEndReason::exit(-1, std::nullopt),
            QStringLiteral("Session ended (exit -1)."), 0 },
        { "error text wins over the code", 2, std::nullopt, QStringLiteral("channel lost %1"),
            TailscaleSSHEndReason::error(QStringLiteral("channel lost %1")), QStringLiteral("Connection failed: channel lost %1"), 0 },
    };
    ScriptedCommandPeer peer;
    // Each row starts exactly one session, so the row's index is also the peer's number for it.
    for (int index = 0; index < int(std::size(rows)); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.name);
        Started started(peer);
        peer.sendSSHExit(index, row.code, row.signal, row.error);
        ASSERT_TRUE(started.waitForPhase(Kind::finished));
        EXPECT_EQ(started.model->phase().reason, row.reason);
        EXPECT_EQ(started.model->phase().reason->message(), row.text);
        EXPECT_EQ(started.windowCloses, row.windowCloses);
        // Every end lets the client go, and with it the session's connection.
        EXPECT_FALSE(started.model->holdsClient());
        EXPECT_TRUE(peer.waitForSSHSession(index, [](const auto& session) { return session.connectionClosed; }));
    }
    // An error made with an empty text stays an error and shows just the prefix, unlike the exit
    // report above, where empty texts count as absent.
    EXPECT_EQ(TailscaleSSHEndReason::error(QString()).message(), QStringLiteral("Connection failed: "));
}

TEST(TerminalWrapperViewModel, AnErrorAfterAnExitIsIgnoredAndAnExitAfterAnErrorReplacesIt)
{
    ScriptedCommandPeer peer;
    Started exited(peer);
    peer.sendSSHExit(0, 1);
    // Sent right behind the exit, so it can arrive while the session is already ending.
    peer.sendSSHError(0, QStringLiteral("late"));
    ASSERT_TRUE(exited.waitForPhase(Kind::finished));
    // Gives the late error a chance to be delivered before the reason is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(exited.model->phase().reason, TailscaleSSHEndReason::exit(1, std::nullopt));

    // The error ends the session, so the later exit comes straight from the engine's handler.
    Started failed(peer);
    failed.model->handleError(QString());
    EXPECT_EQ(failed.model->phase().reason->message(), QStringLiteral("Connection failed: "));
    // Two empty texts and code 0 make a clean exit, which takes the error's place and closes the
    // window.
    failed.model->handleExit(0, QString(), QString());
    EXPECT_EQ(failed.model->phase().reason, TailscaleSSHEndReason::cleanExit());
    EXPECT_EQ(failed.windowCloses, 1);
}

TEST(TerminalWrapperViewModel, BannerThenReadyThenReadyAgain)
{
    ScriptedCommandPeer peer;
    Started started(peer);
    peer.sendSSHBanner(0, QStringLiteral("Check https://login.example/a"));
    ASSERT_TRUE(waitUntil([&] { return started.model->authBanner().has_value(); }));
    EXPECT_EQ(started.model->authBanner(), QStringLiteral("Check https://login.example/a"));
    peer.sendSSHReady(0);
    ASSERT_TRUE(started.waitForPhase(Kind::running));
    EXPECT_FALSE(started.model->authBanner());
    // An empty banner is still a banner: the optional holds an empty string and is not unset.
    started.model->handleBanner(QString());
    EXPECT_EQ(started.model->authBanner(), QString());
    // A repeated ready must leave the phase alone and still clear the banner that came in between.
    started.model->handleReady();
    EXPECT_EQ(started.model->phase().kind, Kind::running);
    EXPECT_FALSE(started.model->authBanner());
}

TEST(TerminalWrapperViewModel, FilterInputDropsPasteMarkersAndSendsReturns)
{
    // ESC[200~ and ESC[201~ frame a bracketed paste. Both are removed and each line feed becomes a
    // return, so the first row's "ab" and line feed in markers leaves "ab\r". A marker without its
    // final ~ is no marker and passes unchanged.
    const struct {
        const char* name;
        QByteArray input;
        QByteArray output;
    } rows[] = {
        { "paste", QByteArray("\x1b[200~ab\n\x1b[201~"), QByteArray("ab\r") },
        { "marker only", QByteArray("\x1b[201~"), QByteArray() },
        { "typed line feeds", QByteArray("a\nb\n"), QByteArray("a\rb\r") },
        { "marker cut short", QByteArray("x\x1b[200"), QByteArray("x\x1b[200") },
        { "other escapes stay", QByteArray("\x1b[A\x1b[2~\r"), QByteArray("\x1b[A\x1b[2~\r") },
        { "empty", QByteArray(), QByteArray() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TerminalWrapperViewModel::filterInput(row.input), row.output);
    }
}

TEST(TerminalWrapperViewModel, InputAndSizesReachThePeerOnlyWhileTheSessionIsHeld)
{
    ScriptedCommandPeer peer;
    TerminalWrapperViewModel model;
    // Dropped, not queued: the exact comparisons below find neither "early" nor the 100 by 30
    // size.
    model.sendInput("early");
    model.sendResize({ 100, 30, 800, 600, 8, 20 });
    QCoro::waitFor(model.start(sshSession()));
    ASSERT_TRUE(peer.waitForSSHSessions(1));
    // Through the terminal session, as typed keys and a changed grid arrive.
    model.terminalSession()->sendInput("\x1b[200~ls\n\x1b[201~");
    // The peer gets columns, rows and the pixel size; the cell size, 8 by 20 here, stays on this
    // side.
    model.terminalSession()->resize({ 120, 40, 960, 800, 8, 20 });
    ASSERT_TRUE(peer.waitForSSHSession(0, [](const auto& session) { return !session.resizes.isEmpty() && !session.input.isEmpty(); }));
    EXPECT_EQ(peer.sshSessions().first().input, QByteArray("ls\r"));
    EXPECT_EQ(peer.sshSessions().first().resizes, (QList<TailscaleSSHCodec::Resize> { { 120, 40, 960, 800 } }));

    // From here the model lets its client go, so the calls after the wait have nowhere to send to.
    model.close();
    ASSERT_TRUE(peer.waitForSSHSession(0, [](const auto& session) { return session.closeRequested && session.connectionClosed; }));
    model.sendInput("late");
    model.sendResize({ 90, 20, 720, 400, 8, 20 });
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.sshSessions().first().input, QByteArray("ls\r"));
    EXPECT_FALSE(model.holdsClient());
    // A close from this side is not an end with a reason, so the phase stays where it was.
    EXPECT_EQ(model.phase().kind, Kind::connecting);
}

TEST(TerminalWrapperViewModel, AFailedStartFinishesOnceAndIsNeverRepeated)
{
    // A start can fail in two ways: the host answers with an error, or there is no host to answer.
    const struct {
        const char* name;
        bool hostRunning;
        QString text;
    } rows[] = {
        { "refused by the host", true, QStringLiteral("Connection failed: No such peer.") },
        { "no host", false, QStringLiteral("Connection failed: ") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedCommandPeer peer;
        // Scripted before the start, since the peer must have its refusal ready when the request
        // comes.
        peer.fail(TailscaleSSHCodec::startMethod, DomainError(QStringLiteral("KelvraTunnel"), 5, QStringLiteral("No such peer.")));
        if (!row.hostRunning) {
            peer.close();
        }
        TerminalWrapperViewModel model;
        QCoro::waitFor(model.start(sshSession()));
        ASSERT_EQ(model.phase().kind, Kind::finished);
        // Only the beginning is compared, because without a host the rest is whatever text the
        // connection error brings.
        EXPECT_TRUE(model.phase().reason->message().startsWith(row.text)) << model.phase().reason->message().toStdString();
        EXPECT_FALSE(model.holdsClient());
        // A finished model must not try again: the host still counts one request, or none if it
        // was never there.
        QCoro::waitFor(model.start(sshSession()));
        EXPECT_EQ(peer.received(TailscaleSSHCodec::startMethod).size(), row.hostRunning ? 1 : 0);
        // Closing after a failure must not wipe the reason the window is showing.
        model.close();
        EXPECT_EQ(model.phase().kind, Kind::finished);
    }
}

TEST(TerminalWrapperViewModel, ReportsAfterTheViewModelWentDoNothing)
{
    ScriptedCommandPeer peer;
    // Held by pointer so that the model can be destroyed while reports are still on their way to
    // it.
    auto started = std::make_unique<Started>(peer);
    peer.sendSSHOutput(0, "bye");
    peer.sendSSHExit(0, 0);
    // No events are run between the sends and this, so the output and the exit find the model
    // gone.
    started.reset();
    ASSERT_TRUE(peer.waitForSSHSession(0, [](const auto& session) { return session.connectionClosed; }));
    // Delivers what is still queued; the test passes if nothing reaches into the destroyed model.
    QCoreApplication::processEvents();
}

TEST(TerminalWrapperViewModel, ASessionTheHostTakesAfterTheWindowClosedIsClosedAtOnce)
{
    ScriptedCommandPeer peer;
    TerminalWrapperViewModel model;
    // A QCoro task begins at once and runs to its first wait, so the request is under way when
    // close() is called.
    QCoro::Task<void> starting = model.start(sshSession());
    model.close();
    // The start must still be run to its end, since it is the one to find out that the model was
    // closed and to give the session back.
    QCoro::waitFor(std::move(starting));
    ASSERT_TRUE(peer.waitForSSHSessions(1));
    EXPECT_TRUE(peer.waitForSSHSession(0, [](const auto& session) { return session.closeRequested && session.connectionClosed; }));
    EXPECT_FALSE(model.holdsSession());
    EXPECT_FALSE(model.holdsClient());
}

TEST(TerminalWrapperViewModel, TheTerminalsSizeAtTheStartReachesThePeerOnce)
{
    // The start itself asks for 80 by 24. A terminal already at another size, such as 108 by 30,
    // needs one resize after it; one at the same size or with none yet needs nothing.
    const struct {
        const char* name;
        std::optional<TerminalGridMetrics> before;
        QList<TailscaleSSHCodec::Resize> sent;
    } rows[] = {
        { "larger window", TerminalGridMetrics { 108, 30, 864, 540, 8, 18 }, { { 108, 30, 864, 540 } } },
        { "already 80 by 24", TerminalGridMetrics { 80, 24, 640, 432, 8, 18 }, {} },
        { "no size yet", std::nullopt, {} },
    };
    ScriptedCommandPeer peer;
    for (int index = 0; index < int(std::size(rows)); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.name);
        TerminalWrapperViewModel model;
        if (row.before) {
            // Goes through the terminal session, which remembers the size for the start, unlike a
            // bare sendResize before it.
            model.terminalSession()->resize(*row.before);
            QCoreApplication::processEvents();
        }
        QCoro::waitFor(model.start(sshSession()));
        ASSERT_TRUE(peer.waitForSSHSessions(index + 1));
        // An input after it shows that everything sent before has arrived.
        model.sendInput("x");
        ASSERT_TRUE(peer.waitForSSHSession(index, [](const auto& session) { return !session.input.isEmpty(); }));
        // The whole list is compared, so a size sent twice fails as well as one not sent.
        EXPECT_EQ(peer.sshSessions().at(index).resizes, row.sent);
    }
}
