/*
 * Checks how a view's state turns surface events and colour scheme changes into values and
 * announcements. Both tests use a recording kit and create no view, so the state has no surface;
 * events are delivered by calling its delegate methods directly. The announcement count shows how
 * many writes each event makes.
 */
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/ghostty_terminal/RecordingTerminalKit.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::RecordingTerminalKit;

TEST(TerminalViewState, EveryWriteIsAnnouncedAndEventsReplaceTheLastValues)
{
    RecordingTerminalKit kit;
    TerminalViewState state(TerminalController::ConfigSource::none(), TerminalTheme::defaultTheme(), {}, kit);
    int announcements = 0;
    QObject::connect(&state, &TerminalViewState::objectWillChange, [&] { ++announcements; });
    EXPECT_EQ(state.title(), QString());
    EXPECT_EQ(state.bellCount(), 0);
    EXPECT_FALSE(state.surface());
    EXPECT_FALSE(state.configuration().backend.isInMemory());

    state.terminalSurfaceDidChangeTitle(QString());
    EXPECT_EQ(announcements, 1) << "an equal title still announces";
    state.terminalSurfaceDidRingBell();
    state.terminalSurfaceDidRingBell();
    EXPECT_EQ(state.bellCount(), 2);
    EXPECT_TRUE(state.lastBellAt());
    // One from the title and two from each bell, which writes both its count and its time: 1 + 2 ×
    // 2 = 5.
    EXPECT_EQ(announcements, 5);

    state.terminalSurfaceCommandDidFinish(3, 10);
    // A later event without an exit code must clear the 3 left by the first, not keep it.
    state.terminalSurfaceCommandDidFinish(std::nullopt, 0);
    EXPECT_FALSE(state.lastCommandExitCode());
    EXPECT_EQ(state.lastCommandDurationNanos(), 0u);

    state.terminalSurfaceDidRequestNotification(QStringLiteral("a"), QStringLiteral("b"));
    state.terminalSurfaceDidRequestNotification(QStringLiteral("c"), QStringLiteral("d"));
    EXPECT_EQ(state.lastDesktopNotificationTitle(), QStringLiteral("c"));
    EXPECT_EQ(state.lastDesktopNotificationBody(), QStringLiteral("d"));

    std::optional<bool> closed;
    state.onClose = [&](bool alive) { closed = alive; };
    state.terminalSurfaceDidClose(false);
    EXPECT_EQ(closed, false);

    // With no surface to take the text, sending reports failure.
    EXPECT_FALSE(state.sendText(QStringLiteral("ls\r")));
}

TEST(TerminalViewState, ColorSchemeChangesReachTheControllerOnce)
{
    RecordingTerminalKit kit;
    TerminalViewState state(TerminalController::ConfigSource::none(), TerminalTheme::defaultTheme(), {}, kit);
    int announcements = 0;
    QObject::connect(&state, &TerminalViewState::objectWillChange, [&] { ++announcements; });
    // Forgets the calls made while the controller was set up.
    kit.calls.clear();
    // Light is the scheme the state starts with, so setting it again makes no kit call. The single
    // announcement counted below also shows that it was silent.
    state.updateColorScheme(TerminalColorScheme::light);
    EXPECT_TRUE(kit.calls.isEmpty());
    state.updateColorScheme(TerminalColorScheme::dark);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(state.effectiveColorScheme(), TerminalColorScheme::dark);
    EXPECT_TRUE(state.renderedConfigContents().contains(QLatin1String("background = 212121")));
}
