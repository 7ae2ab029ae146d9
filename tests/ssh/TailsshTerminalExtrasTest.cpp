// The SSH window's terminal delegate: what reaches the terminal state, what stays here, and
// reports that find no handler or no state.

#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"
#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(TailsshTerminalExtras, ReportsGoToTheStateWhileItLivesAndTheRestStaysHere)
{
    // Declared before the state, so that it outlives it and can be used after the state has gone.
    TailsshTerminalExtras extras;
    auto state = std::make_unique<TerminalViewState>();
    extras.setState(state.get());
    // Counts closes that arrive at the state, apart from the extras' own handler tried further
    // down.
    int stateCloses = 0;
    state->onClose = [&](bool) { ++stateCloses; };

    extras.terminalSurfaceDidChangeTitle(QStringLiteral("vim"));
    extras.terminalSurfaceDidRingBell();
    extras.terminalSurfaceDidChangeWorkingDirectory(QStringLiteral("/srv"));
    extras.terminalSurfaceDidClose(true);
    EXPECT_EQ(state->title(), QStringLiteral("vim"));
    EXPECT_EQ(state->bellCount(), 1);
    EXPECT_EQ(state->workingDirectory(), QStringLiteral("/srv"));
    EXPECT_EQ(stateCloses, 1);

    // Without a handler, links and selection requests are dropped and clipboard questions refused; hover and progress are kept.
    extras.terminalSurfaceOpenURL(QStringLiteral("https://example.org"), TerminalOpenURLKind::text);
    extras.terminalSurfaceDidRequestTextSelection({});
    // Optional, to tell a refusal from no answer at all. It is read right after the call, so the
    // refusal must come before the call returns.
    std::optional<bool> answer;
    extras.terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation::unsafePaste, QStringLiteral("ls\nrm x"), [&](bool allowed) {
        answer = allowed;
    });
    EXPECT_EQ(answer, false);
    extras.terminalSurfaceDidHoverLink(QStringLiteral("https://example.org"));
    // No link means that the pointer has left it, and this must clear the link kept before.
    extras.terminalSurfaceDidHoverLink(std::nullopt);
    EXPECT_FALSE(extras.hoveredLink());
    // The second report has no percentage, so the 40 of the first must not linger beside the new
    // state.
    extras.terminalSurfaceDidReportProgress(TerminalProgressState::set, 40);
    extras.terminalSurfaceDidReportProgress(TerminalProgressState::indeterminate, std::nullopt);
    EXPECT_EQ(extras.lastProgressState(), TerminalProgressState::indeterminate);
    EXPECT_FALSE(extras.lastProgressPercent());

    // The extras are not told that the state goes; they must notice by themselves and not touch it
    // in the reports below.
    state.reset();
    int closes = 0;
    // One number checks both count and flag: a single close with false gives 1, one with true
    // would give 10, and two with false 2.
    extras.onClose = [&](bool alive) { closes += alive ? 10 : 1; };
    extras.terminalSurfaceDidChangeTitle(QStringLiteral("after"));
    extras.terminalSurfaceDidClose(false);
    extras.terminalSurfaceDidRingBell();
    // The title is kept in the extras too, so it can still be read without a state.
    EXPECT_EQ(extras.title(), QStringLiteral("after"));
    EXPECT_EQ(closes, 1);
}

TEST(TailsshTerminalSurfaceView, TheExtrasAreTheDelegateAndTheSchemeFollowsThePalette)
{
    TerminalViewState state;
    TailsshTerminalExtras extras;
    extras.setState(&state);
    QWidget window;
    // The window owns the view. It is declared after the state and the extras, so it is destroyed
    // first and the view never outlives what it points to.
    auto* view = new TailsshTerminalSurfaceView(&state, &extras, true, &window);
    window.resize(400, 240);
    view->resize(400, 240);
    // The cast gives the address of the base part, which is what the delegate holds and which may
    // differ from that of the whole object.
    EXPECT_EQ(view->terminalView()->delegate().get(), static_cast<TerminalSurfaceViewDelegate*>(&extras));
    // Dark comes twice, so the scheme is shown to change in both directions and not just once.
    for (const bool dark : { true, false, true }) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf4, 0xf4, 0xf4));
        window.setPalette(palette);
        window.show();
        // Lets pending events from the palette change be delivered before the scheme is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(state.effectiveColorScheme(), dark ? TerminalColorScheme::dark : TerminalColorScheme::light);
    }
    // The same controller again keeps the surface; the delegate stays the extras.
    const auto controller = view->terminalView()->controller();
    // Sets the configuration that is already in place, which must not swap the controller under
    // the running terminal.
    state.setConfiguration(state.configuration());
    EXPECT_EQ(view->terminalView()->controller(), controller);
    EXPECT_EQ(view->terminalView()->delegate().get(), static_cast<TerminalSurfaceViewDelegate*>(&extras));
}
