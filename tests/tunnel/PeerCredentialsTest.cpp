// kelvra-system answers only peers of its own user.

#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelStatus.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <linux/securebits.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

// Exit codes of the forked peer.
constexpr int kRefused = 0;    // the host closed the connection without answering
constexpr int kAnswered = 1;   // the host answered: the check failed
constexpr int kSetupFailed = 2; // could not become the other user

// Runs in the forked child only: plain system calls, no Qt. It keeps its capabilities
// while it takes the other user's id, so it can reach the 0700 directory the way a
// privileged process of another user could; only the peer check stands in its way.
[[noreturn]] void connectAsOtherUser(uid_t uid, gid_t gid, const std::string& path, const std::string& frame)
{
    if (::prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || ::setegid(gid) != 0 || ::seteuid(uid) != 0) {
        ::_exit(kSetupFailed);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::_exit(kSetupFailed);
    }
    [[maybe_unused]] const auto sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    pollfd readable { fd, POLLIN, 0 };
    if (::poll(&readable, 1, 5000) <= 0) {
        ::_exit(kAnswered); // held open without an answer is no refusal either
    }
    char byte = 0;
    ::_exit(::recv(fd, &byte, 1, 0) > 0 ? kAnswered : kRefused);
}

class PeerCredentialsTest : public TunnelTest { };

TEST_F(PeerCredentialsTest, APeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user; run the tests as root to cover the peer check";
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        GTEST_SKIP() << "no user \"nobody\" on this machine";
    }
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);

    const std::string path = TunnelProtocol::socketPath().toStdString();
    const QByteArray frame = TunnelProtocol::encodeFrame(TunnelProtocol::request(1, QStringLiteral("tunnel.status"), {}));
    const std::string bytes(frame.constData(), size_t(frame.size()));
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        connectAsOtherUser(uid, gid, path, bytes);
    }
    // The host runs in its own process, so this one only waits (and keeps its event loop
    // turning for nothing else meanwhile).
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSetupFailed) {
        GTEST_SKIP() << "this machine does not let the test take another user's id with its capabilities kept";
    }
    EXPECT_EQ(WEXITSTATUS(status), kRefused);

    // The host still serves its own user.
    await(profile->refreshStatus());
    EXPECT_EQ(profile->status(), TunnelStatus::connected);
}

} // namespace
} // namespace kelvra::test
