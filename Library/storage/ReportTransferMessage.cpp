/*
 * Puts a type byte before each message body and takes it off again before a body is read.
 * Manifests pass through their record form and the compact binary coder; error texts are plain
 * UTF-8.
 */
#include "Library/storage/ReportTransferMessage.h"

#include "Library/core/Utf8.h"
#include "Library/storage/CompactBinaryCoder.h"

namespace kelvra::ReportTransferMessage {
namespace {

QByteArray typeByte(ReportTransferMessageType type)
{
    // The count form keeps a zero byte, so the error type still gives one byte.
    return QByteArray(1, char(type));
}

QByteArrayView payload(QByteArrayView message)
{
    return message.isEmpty() ? message : message.sliced(1);
}

} // namespace

QByteArray encodeReportMessage(const ReportTransferManifest& manifest)
{
    return typeByte(ReportTransferMessageType::report) + CompactBinaryCoder::encode(manifest.toRecord());
}

QByteArray encodeCompleteMessage() { return typeByte(ReportTransferMessageType::complete); }

QByteArray encodeAckMessage() { return typeByte(ReportTransferMessageType::ack); }

QByteArray encodeErrorMessage(const QString& text)
{
    return typeByte(ReportTransferMessageType::error) + text.toUtf8();
}

std::optional<ReportTransferMessageType> decodeMessageType(QByteArrayView message)
{
    if (message.isEmpty()) {
        return std::nullopt;
    }
    // The cast keeps a byte such as 0xFF at 255 where char is signed, so it is refused.
    return reportTransferMessageType(std::uint8_t(message[0]));
}

ReportTransferManifest decodeManifest(QByteArrayView message)
{
    return ReportTransferManifest::fromRecord(CompactBinaryCoder::decode(payload(message)));
}

QString decodeErrorText(QByteArrayView message)
{
    const QByteArrayView text = payload(message);
    // Checked first because fromUtf8 would put replacement characters for bad bytes instead of
    // failing.
    if (!Utf8::isValid(text)) {
        return QStringLiteral("Unknown error");
    }
    return QString::fromUtf8(text);
}

} // namespace kelvra::ReportTransferMessage
