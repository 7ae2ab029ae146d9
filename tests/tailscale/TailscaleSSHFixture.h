#pragma once
// The setting of the SSH end-to-end tests: a throwaway sshd on loopback, the fake tailscaled
// listing build-server at 127.0.0.1 with sshd's host key, and kelvra-system running the
// Tailscale configuration, with the host's HOME in the test directory; the user key is in its
// ~/.ssh, or in a test agent as its SSH_AUTH_SOCK, or nowhere.

#include "Library/engine/ZovavuTailscale.h"
#include "standins/FixtureServer.h"
#include "standins/ThrowawaySshd.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kelvra::test {

// The status fixture with build-server (100.64.0.3) moved to 127.0.0.1 and given `hostKey`.
QByteArray statusWithLoopbackPeer(const QString& hostKey);

class TailscaleSSHFixture {
public:
    enum class UserKey { keyFile, agent, nowhere };

    explicit TailscaleSSHFixture(UserKey userKey = UserKey::keyFile);

    // A session to build-server as this user, with sshd's host key.
    ZovavuTailscaleSSHOptions options() const;
    // This process's user, as sshd knows it.
    static QString userName();

    QString home;
    ThrowawaySshd sshd;
    QString socketPath = fakeDaemonSocketPath();
    std::unique_ptr<FixtureServer> daemon;
    std::unique_ptr<TailscaleHostFixture> host;
    bool ready = false;
};

} // namespace kelvra::test
