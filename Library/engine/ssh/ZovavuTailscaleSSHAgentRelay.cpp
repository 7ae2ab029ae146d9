/*
 * Carries bytes between one SSH channel and a Unix socket of the local agent, holding in two
 * buffers what the other side cannot take yet. open connects first and takes over the channel only
 * on success. From then on the owner polls descriptor() and calls pump each turn until it returns
 * false, then destroys the relay, which must happen before the SSH session is freed.
 */
#include "Library/engine/ssh/ZovavuTailscaleSSHAgentRelay.h"

#include <QFile>

#include <libssh/libssh.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvra {
namespace {

constexpr int kChunk = 16 * 1024;

// Gives a connected descriptor that the caller must close, or -1.
int connectToAgent(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for the ending zero byte, which the zeroed struct supplies: with
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    // Never block the session's thread on the agent: what it does not take now waits.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

} // namespace

std::unique_ptr<ZovavuTailscaleSSHAgentRelay> ZovavuTailscaleSSHAgentRelay::open(ssh_channel_struct* channel, const QString& agentSocket)
{
    const int fd = connectToAgent(agentSocket);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<ZovavuTailscaleSSHAgentRelay>(new ZovavuTailscaleSSHAgentRelay(channel, fd));
}

ZovavuTailscaleSSHAgentRelay::~ZovavuTailscaleSSHAgentRelay()
{
    ::close(m_descriptor);
    if (!ssh_channel_is_closed(m_channel)) {
        ssh_channel_close(m_channel);
    }
    ssh_channel_free(m_channel);
}

// The channel side moves on each call, as the agent's descriptor says nothing about it; the agent
// is read only when the poll reported it.
bool ZovavuTailscaleSSHAgentRelay::pump(bool agentReadable)
{
    if (!fromChannel() || !flushToChannel()) {
        return false;
    }
    return !agentReadable || fromAgent();
}

bool ZovavuTailscaleSSHAgentRelay::fromChannel()
{
    char buffer[kChunk];
    for (;;) {
        const int read = ssh_channel_read_nonblocking(m_channel, buffer, sizeof(buffer), 0);
        if (read == SSH_ERROR) {
            return false;
        }
        // Covers both "nothing now" and the end of the channel's data; the return line below tells
        // them apart.
        if (read <= 0) {
            break;
        }
        m_toAgent.append(buffer, read);
    }
    while (!m_toAgent.isEmpty()) {
        // Without MSG_NOSIGNAL, writing to an agent that has gone could end the process with
        // SIGPIPE.
        const ssize_t written = ::send(m_descriptor, m_toAgent.constData(), size_t(m_toAgent.size()), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            return false;
        }
        m_toAgent.remove(0, written);
    }
    // After the channel's end the relay lives on until the agent has taken the buffered rest.
    return !(ssh_channel_is_eof(m_channel) && m_toAgent.isEmpty()) && !ssh_channel_is_closed(m_channel);
}

// Reads at most one chunk a call; what is left makes the next poll report the socket again.
bool ZovavuTailscaleSSHAgentRelay::fromAgent()
{
    char buffer[kChunk];
    const ssize_t read = ::recv(m_descriptor, buffer, sizeof(buffer), 0);
    if (read < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    if (read == 0) {
        ssh_channel_send_eof(m_channel);
        return false;
    }
    m_toChannel.append(buffer, read);
    return flushToChannel();
}

bool ZovavuTailscaleSSHAgentRelay::flushToChannel()
{
    // A non-blocking write stops where the server's window ends; the rest waits for the next turn.
    while (!m_toChannel.isEmpty()) {
        const int written = ssh_channel_write(m_channel, m_toChannel.constData(), uint32_t(m_toChannel.size()));
        if (written == SSH_ERROR) {
            return false;
        }
        if (written <= 0) {
            break;
        }
        m_toChannel.remove(0, written);
    }
    return true;
}

} // namespace kelvra
