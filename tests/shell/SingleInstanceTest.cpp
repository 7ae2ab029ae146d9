// Single instance: one process holds the lock; a later launch hands its arguments over
// through the socket (relative paths made absolute) and the first one hears them.

#include "MacLibrary/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

TEST(SingleInstanceTest, OneProcessHoldsTheLockAndHearsLaterLaunches)
{
    SingleInstance first;
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_TRUE(QFile::exists(SingleInstance::socketPath()));
    // The lock also keeps out a second instance inside the same process, which lets one test play
    // both launches.
    SingleInstance second;
    EXPECT_FALSE(second.becomePrimary());

    QSignalSpy launched(&first, &SingleInstance::launched);
    // An option, a URL, a relative path and an absolute path: only the third may be changed on the
    // way.
    const QStringList arguments { QStringLiteral("--engine-window"), QStringLiteral("kelvra://import-remote-profile?url=x"),
        QStringLiteral("profiles/home.bpf"), QStringLiteral("/tmp/abs.bpf") };
    // The later launch blocks on its socket, as it does in its own process.
    QFuture<bool> handed = QtConcurrent::run([arguments] { return SingleInstance::handOver(arguments, std::chrono::seconds(5)); });
    ASSERT_TRUE(test::waitUntil([&] { return handed.isFinished(); }));
    EXPECT_TRUE(handed.result());
    ASSERT_TRUE(test::waitUntil([&] { return launched.count() == 1; }));
    // The relative path is resolved against the current directory: from /work, profiles/home.bpf
    // arrives as /work/profiles/home.bpf.
    EXPECT_EQ(launched.first().first().toStringList(),
        (QStringList { QStringLiteral("--engine-window"), QStringLiteral("kelvra://import-remote-profile?url=x"),
            QDir::current().absoluteFilePath(QStringLiteral("profiles/home.bpf")), QStringLiteral("/tmp/abs.bpf") }));
}

// The launch takes the lock before it shows a window and hands it to the program.
TEST(SingleInstanceTest, TheLaunchsLockIsKeptByTheInstanceAndReleasedWithIt)
{
    SingleInstanceLock lock = SingleInstanceLock::take();
    ASSERT_EQ(lock.state(), SingleInstanceLock::State::held);
    // The temporary fails to get the lock and is gone at the end of the line; lock still holds it.
    EXPECT_EQ(SingleInstanceLock::take().state(), SingleInstanceLock::State::heldByAnother);
    {
        // The held lock moves into the instance, so becomePrimary succeeds without taking it
        // again. The later instance is built from a failed take and stays secondary.
        SingleInstance first(std::move(lock));
        EXPECT_TRUE(first.becomePrimary());
        EXPECT_TRUE(QFile::exists(SingleInstance::socketPath()));
        SingleInstance later(SingleInstanceLock::take());
        EXPECT_FALSE(later.becomePrimary());
    }
    // The block has ended and destroyed the instance with its lock, so a new take succeeds.
    EXPECT_EQ(SingleInstanceLock::take().state(), SingleInstanceLock::State::held);
}

TEST(SingleInstanceTest, AMessageThatIsNotUnderstoodIsDropped)
{
    SingleInstance first;
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy launched(&first, &SingleInstance::launched);
    // One message is valid JSON with version 2, the other is not JSON at all.
    for (const QByteArray& message : { QByteArray("{\"version\":2,\"arguments\":[]}\n"), QByteArray("not json\n") }) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.flush();
        // The receiver ends the connection even for a message it drops. Waiting for that makes the
        // zero count below mean "dropped" and not "not read yet".
        EXPECT_TRUE(test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_EQ(launched.count(), 0);
}

TEST(SingleInstanceTest, WithNobodyListeningTheHandOverGivesUp)
{
    // No instance exists here, so the call has to return false once its short limit is over
    // instead of waiting on.
    EXPECT_FALSE(SingleInstance::handOver({}, std::chrono::milliseconds(300)));
}

TEST(SingleInstanceTest, AStaleSocketOfAGoneProcessIsReplaced)
{
    // A plain file takes the socket's path while nobody holds the lock, as a leftover would.
    QFile stale(SingleInstance::socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first;
    EXPECT_TRUE(first.becomePrimary());
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath());
    // A connection proves that a listening socket now stands where the plain file was.
    EXPECT_TRUE(socket.waitForConnected(2000));
}

} // namespace
} // namespace kelvra::test
