/*
 * Lets one process hold a lock and listen on a local socket, while a later launch passes its
 * arguments to that process. becomePrimary() settles the lock before it touches the socket path;
 * handOver() is the other side, sending one line of JSON and waiting for "ok". accept() reads that
 * line, answers it and emits launched(). Each side compares the peer's user id with its own before
 * it reads or writes a message.
 */
#include "MacLibrary/SingleInstance.h"

#include "Library/core/FilePath.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kSingleInstanceLog("SingleInstance");
// Counted from the moment a connection is accepted; bytes that trickle in do not extend it.
constexpr std::chrono::milliseconds kReadLimit(3000);

bool looksLikeLink(const QString& argument)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    // "kelvra://…", "https://…", "file:///…"; a single letter before the colon is no scheme.
    return colon > 1 && QUrl(argument).isValid() && !QUrl(argument).scheme().isEmpty();
}

} // namespace

SingleInstance::SingleInstance(SingleInstanceLock lock, QObject* parent) : QObject(parent), m_lock(std::move(lock)) {}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        // Read before close(), which clears the server's name. The file is removed while m_lock
        // still exists, as members are destroyed after this body.
        const QString path = m_server->fullServerName();
        m_server->close();
        QFile::remove(path);
    }
}

QString SingleInstance::socketPath() { return FilePath::runtimeDirectory() + QStringLiteral("/kelvra-app.socket"); }

bool SingleInstance::becomePrimary()
{
    // A repeated call changes nothing, also when the earlier attempt to listen failed, because
    // m_server is set by then.
    if (m_server) {
        return true;
    }
    // A lock already held since construction is kept; otherwise each call tries again.
    if (m_lock.state() != SingleInstanceLock::State::held) {
        m_lock = SingleInstanceLock::take();
    }
    if (m_lock.state() == SingleInstanceLock::State::heldByAnother) {
        return false;
    }
    if (m_lock.state() == SingleInstanceLock::State::unavailable) {
        kSingleInstanceLog.warning(QStringLiteral("cannot open %1; running without the single-instance lock").arg(SingleInstanceLock::path()));
        // True here means "go on running": there is no server, so launched() is not emitted in
        // this state.
        return true;
    }
    // We hold the lock, so a socket file left here belongs to a process that is gone.
    const QString path = socketPath();
    QFile::remove(path);
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket file with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        kSingleInstanceLog.warning(QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString()));
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A peer whose credentials cannot be read is refused like one of another user.
        const auto peer = peerCredentialsOf(int(socket->socketDescriptor()));
        if (!peer || peer->uid != ::getuid()) {
            kSingleInstanceLog.warning(QStringLiteral("refused a launch hand-over from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A message may arrive in several pieces, so the bytes gather here between readyRead
        // signals.
        auto* buffer = new QByteArray();
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kReadLimit, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Checked before the search for the line end, so an oversized message is dropped even
            // if it is complete.
            if (buffer->size() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                return;
            }
            QJsonParseError error {};
            const QJsonDocument document = QJsonDocument::fromJson(buffer->left(end), &error);
            const QJsonObject message = document.object();
            // JSON that is not an object gives an empty one, whose missing version reads as 0 and
            // is refused here.
            if (error.error != QJsonParseError::NoError || message.value(QLatin1String("version")).toInt() != 1) {
                kSingleInstanceLog.warning(QStringLiteral("ignored a launch hand-over that is not understood"));
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue& value : message.value(QLatin1String("arguments")).toArray()) {
                arguments.append(value.toString());
            }
            socket->write("ok\n");
            // Unlike abort(), this lets the pending answer go out before the socket closes.
            socket->disconnectFromServer();
            Q_EMIT launched(arguments);
        });
    }
}

QStringList SingleInstance::absoluteArguments(const QStringList& arguments)
{
    QStringList result;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) || looksLikeLink(argument) || QDir::isAbsolutePath(argument)) {
            result.append(argument);
        } else {
            // The receiver may run in another directory, so the path is fixed here: "a.bpf"
            // launched from /tmp becomes "/tmp/a.bpf".
            result.append(QDir::current().absoluteFilePath(argument));
        }
    }
    return result;
}

bool SingleInstance::handOver(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    // Compact JSON holds no raw line break, as those inside strings are escaped, so the first '\n'
    // is surely the end of the message.
    const QByteArray message = QJsonDocument(QJsonObject { { "version", 1 },
                                                 { "arguments", QJsonArray::fromStringList(absoluteArguments(arguments)) } })
                                   .toJson(QJsonDocument::Compact)
        + '\n';
    QElapsedTimer clock;
    clock.start();
    // Blocking waits are fine here: this process has no window and ends right after.
    while (clock.elapsed() < timeout.count()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(1000)) {
            const auto peer = peerCredentialsOf(int(socket.socketDescriptor()));
            if (!peer || peer->uid != ::getuid()) {
                kSingleInstanceLog.warning(QStringLiteral("the application socket belongs to another user"));
                return false;
            }
            socket.write(message);
            socket.waitForBytesWritten(1000);
            QByteArray answer;
            // Ends at a complete line, after two seconds without data, or when the peer
            // disconnects. Without an "ok" the whole message is sent again on a new connection.
            while (!answer.contains('\n') && socket.waitForReadyRead(2000)) {
                answer += socket.readAll();
            }
            if (answer.startsWith("ok")) {
                return true;
            }
        }
        // The first process may still be starting its listener.
        QThread::msleep(100);
    }
    return false;
}

} // namespace kelvra
