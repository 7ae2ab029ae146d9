#pragma once
// One agent channel the SSH server opened back to us (agent forwarding), relayed both ways
// to a connection of its own to the local agent's Unix socket. Used only on the session's
// thread, which owns the channel; the relay frees the channel and the socket when it ends.

#include <QByteArray>
#include <QString>

#include <memory>

struct ssh_channel_struct;

namespace kelvra {

class ZovavuTailscaleSSHAgentRelay {
public:
    // Connects to the agent at `agentSocket`; null when it cannot be reached (the channel
    // is then refused and stays the caller's).
    static std::unique_ptr<ZovavuTailscaleSSHAgentRelay> open(ssh_channel_struct* channel, const QString& agentSocket);
    ~ZovavuTailscaleSSHAgentRelay();
    ZovavuTailscaleSSHAgentRelay(const ZovavuTailscaleSSHAgentRelay&) = delete;
    ZovavuTailscaleSSHAgentRelay& operator=(const ZovavuTailscaleSSHAgentRelay&) = delete;

    // The agent socket, to poll for reading.
    int descriptor() const { return m_descriptor; }
    // Moves what waits on either side to the other; returns false once the relay is over
    // (either side closed or failed).
    bool pump(bool agentReadable);

private:
    ZovavuTailscaleSSHAgentRelay(ssh_channel_struct* channel, int descriptor) : m_channel(channel), m_descriptor(descriptor) {}
    bool fromChannel();
    bool fromAgent();
    bool flushToChannel();

    ssh_channel_struct* m_channel;
    int m_descriptor;
    // Bytes the agent socket did not take yet.
    QByteArray m_toAgent;
    // Bytes the channel's window did not take yet.
    QByteArray m_toChannel;
};

} // namespace kelvra
