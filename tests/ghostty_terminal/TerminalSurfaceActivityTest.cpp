// The last reports of a terminal's surface, each write announced before it happens.

#include "GhosttyTerminal/TerminalSurfaceActivity.h"
#include "tests/support/QStringPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(TerminalSurfaceActivity, EveryWriteIsAnnouncedFirstAndTheLastReportStays)
{
    TerminalSurfaceActivity activity;
    QStringList heard;
    // Both signals write to one list, so the test sees their order and not just their number.
    QObject::connect(&activity, &TerminalSurfaceActivity::willChange, [&] { heard.append(QStringLiteral("will")); });
    QObject::connect(&activity, &TerminalSurfaceActivity::lastDesktopNotificationBodyChanged,
        [&](const std::optional<QString>& body) { heard.append(body.value_or(QStringLiteral("<none>"))); });
    QSignalSpy directories(&activity, &TerminalSurfaceActivity::workingDirectoryChanged);

    activity.notificationRequested(QStringLiteral("Build"), QStringLiteral("done"));
    // One notification is three writes, of title, body and time, each with its own "will". The
    // body's new value must come straight after the second one.
    EXPECT_EQ(heard, (QStringList { QStringLiteral("will"), QStringLiteral("will"), QStringLiteral("done"), QStringLiteral("will") }));
    EXPECT_EQ(activity.lastDesktopNotificationTitle(), QStringLiteral("Build"));
    EXPECT_TRUE(activity.lastDesktopNotificationAt());

    activity.workingDirectoryChangedTo(QStringLiteral("/srv"));
    activity.workingDirectoryChangedTo(QStringLiteral("/srv"));
    EXPECT_EQ(directories.count(), 2) << "an equal value still signals";

    activity.commandFinished(2, 900);
    // A command without an exit code clears the 2 from the command before, and its 5 ns replace
    // the 900.
    activity.commandFinished(std::nullopt, 5);
    EXPECT_FALSE(activity.lastCommandExitCode()) << "the last report replaces the one before";
    EXPECT_EQ(activity.lastCommandDurationNanos(), 5u);
    // Neither the notification nor the commands may set the bell's time, so it is still empty
    // until the bell rings.
    EXPECT_FALSE(activity.lastBellAt());
    activity.bellRang();
    EXPECT_TRUE(activity.lastBellAt());
}
