/*
 * Carries one HTTP request over a local socket and turns what the reader finds into signals.
 * start() makes the socket and the timer and connects; the request is written once connected, and
 * incoming bytes go through consume() to the reader and on to report(). The end of the connection
 * takes the same way with the reader's end(). m_done closes every path: after a whole body, a
 * failure or abort(), late timer and socket events find nothing to do.
 */
#include "Library/engine/ZovavuTailscaleLocalRequest.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace kelvra {

QString ZovavuTailscaleLocalRequest::socketPath()
{
    // A variable set to nothing counts as unset.
    const QString configured = qEnvironmentVariable("KELVRA_TAILSCALED_SOCKET");
    return configured.isEmpty() ? QStringLiteral("/var/run/tailscale/tailscaled.sock") : configured;
}

ZovavuTailscaleLocalRequest::ZovavuTailscaleLocalRequest(Kind kind, QByteArray method, QByteArray target, QByteArray body, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_method(std::move(method))
    , m_target(std::move(target))
    , m_requestBody(std::move(body))
    , m_reader(kind == Kind::stream ? ZovavuTailscaleResponseReader::Kind::stream : ZovavuTailscaleResponseReader::Kind::plain)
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
        // A POST without a body still announces a length of 0; only a GET without one leaves both
        // headers out.
        if (!m_requestBody.isEmpty() || m_method != "GET") {
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
        }
        m_socket->write(head + "\r\n" + m_requestBody);
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &ZovavuTailscaleLocalRequest::consume);
    connect(m_socket, &QLocalSocket::disconnected, this, &ZovavuTailscaleLocalRequest::endOfConnection);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        // A closing peer is a regular way for an answer to end, so the reader decides whether it
        // was whole. Other errors fail with status 0, as no answer backs them.
        if (error == QLocalSocket::PeerClosedError) {
            endOfConnection();
            return;
        }
        fail(0, QStringLiteral("Cannot reach tailscaled at %1: %2").arg(m_socket->serverName(), m_socket->errorString()));
    });
    // Started before connecting, because connectToServer() may report an error at once and fail()
    // must then find a running timer to stop.
    m_timer->start(kTimeLimit);
    m_socket->connectToServer(socketPath());
}

void ZovavuTailscaleLocalRequest::abort()
{
    // The flag is set and the signals are cut before the socket closes, since closing can emit
    // disconnected and lead back into endOfConnection(). Both pointers are null before start(), so
    // a request never started can be aborted too.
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
    if (!m_done) {
        report(m_reader.read(m_socket->readAll()));
    }
}

void ZovavuTailscaleLocalRequest::endOfConnection()
{
    // What came with the end is read before the end counts.
    consume();
    if (!m_done) {
        report(m_reader.end());
    }
}

void ZovavuTailscaleLocalRequest::report(const ZovavuTailscaleResponseReader::Progress& progress)
{
    // A refused stream is answered like a plain request; an accepted one runs unlimited.
    if (progress.headRead && m_kind == Kind::stream && m_reader.status() / 100 == 2) {
        m_timer->stop();
    }
    // A receiver of a line may abort this request.
    const QPointer<ZovavuTailscaleLocalRequest> self(this);
    for (const QByteArray& text : progress.lines) {
        Q_EMIT line(text);
        if (!self || m_done) {
            return;
        }
    }
    // Looked at after the lines, so lines that came together with the end of a stream are
    // delivered ahead of its failure.
    if (progress.failure) {
        fail(progress.failure->status, progress.failure->message);
    } else if (progress.body) {
        m_done = true;
        m_timer->stop();
        m_socket->disconnect(this);
        m_socket->abort();
        Q_EMIT finished(m_reader.status(), *progress.body);
    }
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
