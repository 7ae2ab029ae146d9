// The actions a terminal holds for its host, in the kit's encoding.

#include "GhosttyTerminal/TerminalActionQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelvra;

namespace Code = TerminalKitCode;

namespace {

// An action as the host sees it during the dispatch, its texts read at once.
struct Heard {
    quint32 tag = 0;
    quint64 words[3] = { 0, 0, 0 };
    QByteArray first;
    QByteArray second;
};

// Runs one dispatch and copies what it hands out while the callback is still running, since the
// action's words are raw pointers whose texts the queue need not keep afterwards. With stopAfter
// at 1 the first action is recorded and the second answered with false; the default -1 equals no
// size, so nothing stops.
std::vector<Heard> dispatched(TerminalActionQueue& queue, int stopAfter = -1)
{
    std::vector<Heard> heard;
    queue.dispatch([&](const TerminalKitAction& action) {
        if (int(heard.size()) == stopAfter) {
            return false;
        }
        Heard entry { action.tag, { action.words[0], action.words[1], action.words[2] }, {}, {} };
        // A zero word is a null pointer and gives a null array. Otherwise the text is read up to
        // its terminating zero, so this suits only words known to hold such a pointer, which is
        // why the tag is checked first.
        const auto text = [](quint64 word) { return word ? QByteArray(reinterpret_cast<const char*>(uintptr_t(word))) : QByteArray(); };
        if (action.tag == Code::actionDesktopNotification) {
            entry.first = text(action.words[0]);
            entry.second = text(action.words[1]);
        } else if (action.tag == Code::actionSetTitle || action.tag == Code::actionPwd || action.tag == Code::actionMouseOverLink) {
            entry.first = text(action.words[0]);
        } else if (action.tag == Code::actionOpenUrl) {
            // For a URL the first word is its kind, so the text pointer sits in the second and the
            // length in the third.
            entry.first = text(action.words[1]);
        }
        heard.push_back(entry);
        return true;
    });
    return heard;
}

} // namespace

TEST(TerminalActionQueue, ActionsGoInOrderWithOneRenderLastAndOnlyOnce)
{
    TerminalActionQueue queue;
    // Seven calls follow but six actions come out: the two render requests merge into one, which
    // goes after the rest although this one was made first.
    queue.render();
    queue.setTitle("title");
    queue.render();
    queue.openUrl("https://example.test/");
    queue.mouseOverLink(QByteArray());
    queue.progress(1, 150);
    queue.cellSize(9, 18);
    const std::vector<Heard> heard = dispatched(queue);
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[0].tag, Code::actionSetTitle);
    EXPECT_EQ(heard[0].first, "title");
    EXPECT_EQ(heard[1].tag, Code::actionOpenUrl);
    EXPECT_EQ(heard[1].words[0], Code::urlKindText);
    EXPECT_EQ(heard[1].first, "https://example.test/");
    // The length excludes the terminating zero: 8 for the scheme, 12 for the host and 1 for the
    // slash make 21.
    EXPECT_EQ(heard[1].words[2], 21u);
    EXPECT_EQ(heard[2].tag, Code::actionMouseOverLink);
    EXPECT_EQ(heard[2].words[0], 0u) << "leaving a link points at no text";
    EXPECT_EQ(heard[3].tag, Code::actionProgressReport);
    // The state fills the low 32 bits and the percent the high ones, so state 1 at 150 percent
    // arrives as 1 and 100.
    EXPECT_EQ(heard[3].words[0], 1u | (quint64(100) << 32)) << "a percent past 100 is 100";
    EXPECT_EQ(heard[4].words[0], 9u | (quint64(18) << 32));
    EXPECT_EQ(heard[5].tag, Code::actionRender);
    EXPECT_TRUE(dispatched(queue).empty());
}

TEST(TerminalActionQueue, AStoppedDispatchDropsTheRest)
{
    TerminalActionQueue queue;
    queue.bell();
    queue.bell();
    queue.configChange();
    // The second bell is offered and refused. Neither it nor the configuration change behind it is
    // offered again by the next dispatch.
    EXPECT_EQ(dispatched(queue, 1).size(), 1u);
    EXPECT_TRUE(dispatched(queue).empty());
}

TEST(TerminalActionQueue, NotificationsAreLimitedInRateAndLength)
{
    // The queue reads this variable through the closure, so the test moves time by hand and can
    // land exactly on the interval's edge.
    qint64 now = 10'000'000'000;
    TerminalActionQueue queue([&] { return now; });
    // A title whose cut would fall inside a surrogate pair loses the whole character.
    const QString title = QString(255, QLatin1Char('t')) + QString::fromUcs4(U"\U0001F600", 1) + QStringLiteral("rest");
    // The title's character beyond the 255 letters takes UTF-16 units 256 and 257. A cut at 256
    // units would keep half of it, so 255 letters remain. The body is cut from 2000 bytes to 1024.
    queue.notify(title.toUtf8(), QByteArray(2000, 'b'));
    now += TerminalActionQueue::notificationInterval - 1;
    queue.notify("too soon", "dropped");
    // Now exactly one interval has passed since the first notification, which is enough. The
    // dropped one did not restart the wait, or this one would be refused too.
    now += 1;
    queue.notify("again", "");
    const std::vector<Heard> heard = dispatched(queue);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, QByteArray(255, 't'));
    EXPECT_EQ(heard[0].second, QByteArray(1024, 'b'));
    EXPECT_EQ(heard[1].first, "again");
}

TEST(TerminalActionQueue, ACommandsRunTimeIsMeasuredFromItsStartMark)
{
    qint64 now = 5'000;
    TerminalActionQueue queue([&] { return now; });
    queue.commandStarted();
    now += 1'500;
    queue.commandFinished(70000);
    // The first finish used up the start mark, so this one has no run time even though the clock
    // stands well past the start.
    queue.commandFinished(std::nullopt);
    queue.commandFinished(-4);
    const std::vector<Heard> heard = dispatched(queue);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].words[0], 32767u) << "exit codes beyond the field are cut to its largest";
    EXPECT_EQ(heard[0].words[1], 1'500u);
    EXPECT_EQ(heard[1].words[0], 0xffffu) << "no exit code";
    EXPECT_EQ(heard[1].words[1], 0u) << "no start mark, no run time";
    // A negative code such as -4 is sent with the same value as a missing one.
    EXPECT_EQ(heard[2].words[0], 0xffffu);
}
