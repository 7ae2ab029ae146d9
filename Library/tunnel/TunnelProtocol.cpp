/*
 * Builds the protocol's messages as JSON objects, packs them into length-prefixed frames and takes
 * them apart again. On the receiving side, bytes are appended to a FrameReader as they arrive, in
 * pieces of whatever size, and next() yields one message per call. One append can complete several
 * frames, so next() has to be called until it returns none.
 */
#include "Library/tunnel/TunnelProtocol.h"

#include "Library/core/FilePath.h"
#include "Library/tunnel/TunnelError.h"

#include <QJsonDocument>
#include <QtEndian>

namespace kelvra::TunnelProtocol {

QString socketPath() { return FilePath::runtimeDirectory() + QStringLiteral("/kelvra-system.sock"); }
QString lockPath() { return FilePath::runtimeDirectory() + QStringLiteral("/kelvra-system.lock"); }

std::optional<QByteArray> frame(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (body.size() > qsizetype(kMaxFrameBytes)) {
        return std::nullopt;
    }
    // The four bytes are left unset because the next line fills them: a body of 300 bytes gives 00
    // 00 01 2C.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

QByteArray encodeFrame(const QJsonObject& message)
{
    std::optional<QByteArray> bytes = frame(message);
    if (!bytes) {
        throw TunnelError(TunnelError::protocolError, QStringLiteral("A message to the tunnel host is too large."));
    }
    return std::move(*bytes);
}

std::optional<quint32> FrameReader::headLength() const
{
    if (m_buffer.size() < 4) {
        return std::nullopt;
    }
    // Only peeks: nothing is consumed and the length is not checked, so it may be 0 or above the
    // limit.
    return qFromBigEndian<quint32>(m_buffer.constData());
}

std::optional<QJsonObject> FrameReader::next()
{
    if (m_buffer.size() < 4) {
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Checked before waiting for the body, so a bad length fails on its first four bytes. It also
    // keeps 4 + length below from overflowing.
    if (length == 0 || length > m_maxFrameBytes) {
        throw TunnelError(TunnelError::protocolError, QStringLiteral("A frame of %1 bytes breaks the tunnel protocol.").arg(length));
    }
    if (m_buffer.size() < qsizetype(4 + length)) {
        return std::nullopt;
    }
    const QByteArray body = m_buffer.mid(4, length);
    // Removed before parsing, so a frame with bad JSON is already gone when the error is thrown.
    m_buffer.remove(0, 4 + length);
    // What a large frame took is given back once it is read, not kept for the connection's life.
    if (m_buffer.capacity() > 4 * std::max<qsizetype>(m_buffer.size(), 64 * 1024)) {
        // Capacity up to 256 KiB is always kept, which spares ordinary traffic repeated
        // allocations.
        m_buffer.squeeze();
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw TunnelError(TunnelError::protocolError, QStringLiteral("A frame that is not a JSON object breaks the tunnel protocol."));
    }
    return document.object();
}

QJsonObject request(qint64 id, const QString& method, const QJsonObject& params)
{
    return { { "version", kVersion }, { "id", id }, { "method", method }, { "params", params } };
}

QJsonObject reply(qint64 id, const QJsonObject& result)
{
    return { { "version", kVersion }, { "id", id }, { "result", result } };
}

QJsonObject errorReply(qint64 id, const QString& domain, int code, const QString& description)
{
    return { { "version", kVersion }, { "id", id },
        { "error", QJsonObject { { "domain", domain }, { "code", code }, { "description", description } } } };
}

DomainError replyError(const QJsonObject& error)
{
    return DomainError(error.value(QLatin1String("domain")).toString(QStringLiteral("KelvraTunnel")), error.value(QLatin1String("code")).toInt(),
        error.value(QLatin1String("description")).toString());
}

QJsonObject event(const QString& name, const QJsonObject& data)
{
    return { { "version", kVersion }, { "event", name }, { "data", data } };
}

} // namespace kelvra::TunnelProtocol
