/*
 * Binds a Unix socket to a path and emits a signal with each connection's descriptor. The notifier
 * starts the accept loop when the socket is readable. If accepting fails for want of resources,
 * the notifier is switched off and a one-shot timer later switches it on again and retries at
 * once.
 */
#include "Library/tunnel/host/UnixSocketListener.h"

#include "Library/core/SystemLog.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kUnixSocketListenerLog("UnixSocketListener");

} // namespace

UnixSocketListener::UnixSocketListener(QObject* parent) : QObject(parent)
{
    m_resume.setSingleShot(true);
    m_resume.setInterval(kPause);
    QObject::connect(&m_resume, &QTimer::timeout, this, [this] {
        m_notifier->setEnabled(true);
        acceptPending();
    });
}

UnixSocketListener::~UnixSocketListener()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool UnixSocketListener::listen(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the zeroed array must keep one byte as terminator: with
    // 108 bytes, as on Linux, the longest path is 107.
    if (encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        m_error = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Non-blocking, so the accept loop ends with EAGAIN on an empty queue instead of stalling the
    // event loop.
    m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The file takes the socket's mode as it is made: this user's only from the start.
    if (m_descriptor < 0 || ::fchmod(m_descriptor, S_IRUSR | S_IWUSR) != 0
        || ::bind(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_descriptor, SOMAXCONN) != 0) {
        // Read before the close below, which may change errno.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            // Keeps the destructor from closing a number that may by then belong to another file.
            m_descriptor = -1;
        }
        return false;
    }
    m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &UnixSocketListener::acceptPending);
    return true;
}

void UnixSocketListener::acceptPending()
{
    // Failed accepts count towards the batch as well. Connections left over keep the socket
    // readable, so the notifier fires again.
    for (int taken = 0; taken < kBatch; ++taken) {
        const int descriptor = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            // A success ends the shortage, so the next one is logged again.
            m_pauseReported = false;
            Q_EMIT connectionAccepted(descriptor);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        // Where both names have one value, a second case label would not compile.
        case EWOULDBLOCK:
#endif
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        default:
            // Out of descriptors or memory: the connection stays queued until there are some.
            pause(errno);
            return;
        }
    }
}

void UnixSocketListener::pause(int error)
{
    if (!m_pauseReported) {
        m_pauseReported = true;
        kUnixSocketListenerLog.warning(
            QStringLiteral("cannot accept a connection now (%1); trying again every %2 ms").arg(QString::fromLocal8Bit(std::strerror(error))).arg(kPause.count()));
    }
    // The waiting connection keeps the socket readable, so an enabled notifier would fire without
    // a break until the timer ran out.
    m_notifier->setEnabled(false);
    m_resume.start();
}

} // namespace kelvra
