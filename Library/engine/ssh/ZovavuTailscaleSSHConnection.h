#pragma once
// One SSH session to a Tailscale peer inside kelvra-system, run with libssh on a thread of
// its own that alone touches the session's libssh objects. Input, resizes and the close
// reach it through a queue and a wake-up descriptor; the thread polls the SSH socket and
// that descriptor, so it never blocks on the network.
//
// The thread verifies the server's host key against the options' keys (type and key,
// comment ignored) before any authentication, then authenticates with "none", the user's
// agent (SSH_AUTH_SOCK) and the default key files of ~/.ssh that need no passphrase, in that
// order (with Credentials::noneOnly only "none"), opens a pseudo-terminal and a shell, and
// reports to the handler on its own thread: banners while it authenticates, onReady, the
// output in chunks of at most TailscaleSSHCodec's 64 KiB, and one end (onExit, or onError
// when it could not be set up or the connection dropped). Output is read only while less
// than kMaxUnsentOutput waits unsent at the receiver (reportUnsent). A session closed here
// reports nothing more. No input or output byte and no key is ever logged.

#include "Library/engine/ZovavuTailscale.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <thread>

namespace kelvra {

class ZovavuTailscaleSSHConnection {
public:
    // What the session may authenticate with: everything of this machine's user, or only
    // "none" (for a remote controller, to whom the user's agent and keys are not lent).
    enum class Credentials { local, noneOnly };

    static constexpr qint64 kMaxUnsentOutput = 1024 * 1024;
    static constexpr std::chrono::seconds kSetupTimeout { 30 };
    // The most output one report carries (the tunnel protocol's chunk: TailscaleSSHCodec.h).
    static constexpr qint64 kMaxOutputChunk = 64 * 1024;

    // 22, or the setting KELVRA_TAILSCALE_SSH_PORT.
    static quint16 port();

    // Starts the session's thread at `port`. The options are already checked
    // (ZovavuTailscaleSSHCheck, the peer in the status). Throws ZovavuCommandError when the
    // thread cannot be set up.
    ZovavuTailscaleSSHConnection(ZovavuTailscaleSSHOptions options, Credentials credentials, quint16 port,
        std::shared_ptr<ZovavuTailscaleSSHHandler> handler);
    // Ends the session and waits for its thread, which frees the libssh objects.
    ~ZovavuTailscaleSSHConnection();
    ZovavuTailscaleSSHConnection(const ZovavuTailscaleSSHConnection&) = delete;
    ZovavuTailscaleSSHConnection& operator=(const ZovavuTailscaleSSHConnection&) = delete;

    // Any thread. Input before the shell runs is sent once it does; a resize before it
    // sizes the pseudo-terminal.
    void sendInput(const QByteArray& bytes);
    void resize(qint32 columns, qint32 rows, qint32 widthPixels, qint32 heightPixels);
    void close();
    // The receiver handed on `delivered` bytes of earlier output and now holds `unsent`
    // bytes not yet written to its peer.
    void reportUnsent(qint64 delivered, qint64 unsent);

private:
    // The queue, the wake-up descriptor and the unsent count, shared with the thread.
    struct Shared;
    // The thread's own state: the libssh objects and the session from start to end.
    class Run;

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace kelvra
