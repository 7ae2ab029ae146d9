// The byte queue between the threads that receive a terminal's output and the main thread.

#include "GhosttyTerminal/TerminalOutputQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kelvra;

// Checks how bytes and reports pass through the queue from append to take, and when append asks
// for relief. The constructor's first number limits the bytes one take hands over; the second is
// the count of waiting bytes above which append returns true. Reports cost nothing from the budget
// and keep their place between the bytes around them. The last test runs a real second thread, so
// it also depends on the queue doing its own locking.
TEST(TerminalOutputQueue, ATickTakesAtMostItsBudgetAndKeepsReportsInTheirPlace)
{
    TerminalOutputQueue queue(4, 100);
    queue.append("abc");
    queue.appendExit(3, 70);
    queue.append("defghij");

    // Three bytes of "abc" and one of "defghij" use up the budget of four.
    TerminalOutputQueue::Batch first = queue.take();
    ASSERT_EQ(first.items.size(), 3u);
    EXPECT_EQ(first.items[0].bytes, "abc");
    ASSERT_TRUE(first.items[1].exit);
    EXPECT_EQ(*first.items[1].exit, std::pair(quint32(3), quint64(70)));
    // The budget cut the bytes after the exit report.
    EXPECT_EQ(first.items[2].bytes, "d");
    EXPECT_TRUE(first.more);

    // Six bytes were left, "efghij": four go now, and the "ij" still waiting is why more is true.
    TerminalOutputQueue::Batch second = queue.take();
    ASSERT_EQ(second.items.size(), 1u);
    EXPECT_EQ(second.items[0].bytes, "efgh");
    EXPECT_TRUE(second.more);
    queue.appendShellEnded();
    TerminalOutputQueue::Batch third = queue.take();
    ASSERT_EQ(third.items.size(), 2u);
    EXPECT_EQ(third.items[0].bytes, "ij");
    EXPECT_TRUE(third.items[1].shellEnded);
    EXPECT_FALSE(third.more);
    EXPECT_TRUE(queue.take().items.empty());
}

TEST(TerminalOutputQueue, ReliefIsAskedOnceUntilTheMainThreadTakesSome)
{
    TerminalOutputQueue queue(8, 10);
    EXPECT_FALSE(queue.append("123456789"));
    EXPECT_TRUE(queue.append("ab"));
    EXPECT_FALSE(queue.append("cd"));
    EXPECT_FALSE(queue.append(QByteArrayView()));
    // Takes 8 of the 13 waiting bytes, which also lets append ask again. Five stay, "e" makes six,
    // and "fghij" makes eleven, over the threshold of ten.
    queue.take();
    EXPECT_FALSE(queue.append("e")) << "six left";
    EXPECT_TRUE(queue.append("fghij")) << "over the threshold again: asked again";
}

TEST(TerminalOutputQueue, BytesFromAnotherThreadArriveWholeAndInOrder)
{
    TerminalOutputQueue queue(64, 1 << 30);
    QByteArray expected;
    for (int i = 0; i < 2000; ++i) {
        expected += QByteArray::number(i) + ',';
    }
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            queue.append(QByteArray::number(i) + ',');
        }
        // Queued after the last byte, so once the reader sees it every number has been taken.
        queue.appendShellEnded();
    });
    QByteArray received;
    bool ended = false;
    while (!ended) {
        for (const TerminalOutputQueue::Item& item : queue.take().items) {
            received += item.bytes;
            ended = ended || item.shellEnded;
        }
    }
    writer.join();
    EXPECT_EQ(received, expected);
}
