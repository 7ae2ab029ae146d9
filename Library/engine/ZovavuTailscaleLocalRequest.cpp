#include "Library/engine/ZovavuTailscaleLocalRequest.h"

#include "Library/engine/ZovavuTailscaleDaemonJson.h"

#include <QLocalSocket>
#include <QTimer>

namespace kelvra {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

} // namespace

QString ZovavuTailscaleLocalRequest::socketPath()
{
    const QString configured = qEnvironmentVariable("KELVRA_TAILSCALED_SOCKET");
    return configured.isEmpty() ? QStringLiteral("/var/run/tailscale/tailscaled.sock") : configured;
}

ZovavuTailscaleLocalRequest::ZovavuTailscaleLocalRequest(Kind kind, QByteArray method, QByteArray target, QByteArray body, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_method(std::move(method))
    , m_target(std::move(target))
    , m_requestBody(std::move(body))
{
}

ZovavuTailscaleLocalRequest::~ZovavuTailscaleLocalRequest() { abort(); }

void ZovavuTailscaleLocalRequest::start()
{
    m_socket = new QLocalSocket(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { fail(0, QStringLiteral("tailscaled did not answer in time.")); });
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        QByteArray head = m_method + ' ' + m_target + " HTTP/1.1\r\nHost: local-tailscaled.sock\r\n";
        if (!m_requestBody.isEmpty() || m_method != "GET") {
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
        }
        m_socket->write(head + "\r\n" + m_requestBody);
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &ZovavuTailscaleLocalRequest::consume);
    connect(m_socket, &QLocalSocket::disconnected, this, &ZovavuTailscaleLocalRequest::endOfConnection);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        if (error == QLocalSocket::PeerClosedError) {
            endOfConnection();
            return;
        }
        fail(0, QStringLiteral("Cannot reach tailscaled at %1: %2").arg(m_socket->serverName(), m_socket->errorString()));
    });
    m_timer->start(kTimeLimit);
    m_socket->connectToServer(socketPath());
}

void ZovavuTailscaleLocalRequest::abort()
{
    m_done = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_timer) {
        m_timer->stop();
    }
}

void ZovavuTailscaleLocalRequest::consume()
{
    if (m_done) {
        return;
    }
    m_buffer += m_socket->readAll();
    if (!m_headRead && !readHead()) {
        return;
    }
    readBody();
}

bool ZovavuTailscaleLocalRequest::readHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadBytes) {
            fail(0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
        }
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 599) {
        fail(0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            m_length = value.toLongLong(&ok);
            if (!ok || m_length < 0) {
                fail(0, QStringLiteral("tailscaled sent an answer that is not HTTP."));
                return false;
            }
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_chunked = true;
        }
    }
    m_buffer.remove(0, end + 4);
    m_headRead = true;
    // A refused stream is answered like a plain request; an accepted one runs unlimited.
    if (m_kind == Kind::stream && m_status / 100 == 2) {
        m_timer->stop();
    }
    return true;
}

bool ZovavuTailscaleLocalRequest::readBody()
{
    if (m_chunked) {
        while (!m_done) {
            if (m_chunkLeft < 0) {
                const qsizetype end = m_buffer.indexOf("\r\n");
                if (end < 0) {
                    return false;
                }
                bool ok = false;
                m_chunkLeft = m_buffer.left(end).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || m_chunkLeft < 0) {
                    fail(0, QStringLiteral("tailscaled sent a broken chunk."));
                    return false;
                }
                m_buffer.remove(0, end + 2);
                if (m_chunkLeft == 0) {
                    m_complete = true;
                    endOfConnection();
                    return true;
                }
            }
            if (m_buffer.size() < m_chunkLeft + 2) {
                return false;
            }
            m_body += m_buffer.left(m_chunkLeft);
            m_buffer.remove(0, m_chunkLeft + 2);
            m_chunkLeft = -1;
            deliverLines();
        }
        return false;
    }
    m_body += m_buffer;
    m_buffer.clear();
    deliverLines();
    if (m_length >= 0 && m_body.size() >= m_length) {
        m_body.truncate(m_length);
        m_complete = true;
        endOfConnection();
        return true;
    }
    return false;
}

void ZovavuTailscaleLocalRequest::deliverLines()
{
    if (m_kind == Kind::plain || m_status / 100 != 2) {
        if (m_body.size() > kMaxBodyBytes) {
            fail(m_status, QStringLiteral("tailscaled sent more than %1 bytes.").arg(kMaxBodyBytes));
        }
        return;
    }
    qsizetype newline;
    while (!m_done && (newline = m_body.indexOf('\n')) >= 0) {
        const QByteArray text = m_body.left(newline).trimmed();
        m_body.remove(0, newline + 1);
        if (!text.isEmpty()) {
            Q_EMIT line(text);
        }
    }
    if (m_body.size() > kMaxBodyBytes) {
        fail(m_status, QStringLiteral("tailscaled sent a line longer than %1 bytes.").arg(kMaxBodyBytes));
    }
}

void ZovavuTailscaleLocalRequest::endOfConnection()
{
    if (m_done) {
        return;
    }
    if (!m_headRead) {
        fail(0, QStringLiteral("tailscaled closed the connection without an answer."));
        return;
    }
    if (!m_complete && m_socket->bytesAvailable() > 0) {
        consume();
        if (m_done) {
            return;
        }
    }
    if (m_kind == Kind::stream && m_status / 100 == 2) {
        fail(m_status, QStringLiteral("tailscaled ended the IPN bus."));
        return;
    }
    if (m_status / 100 != 2) {
        fail(m_status, ZovavuTailscaleDaemonJson::errorText(m_status, m_body));
        return;
    }
    if (!m_chunked && m_length >= 0 && m_body.size() < m_length) {
        fail(0, QStringLiteral("tailscaled closed the connection in the middle of its answer."));
        return;
    }
    m_done = true;
    m_timer->stop();
    m_socket->disconnect(this);
    m_socket->abort();
    Q_EMIT finished(m_status, m_body);
}

void ZovavuTailscaleLocalRequest::fail(int status, const QString& message)
{
    if (m_done) {
        return;
    }
    abort();
    Q_EMIT failed(status, message);
}

} // namespace kelvra
