#pragma once
// The messages of a report transfer between two parties. A message is one whole byte string
// (the carrier frames it): byte 0 is its ReportTransferMessageType, then
//   error    (0x00): the error text in UTF-8, nothing for an empty text;
//   report   (0x01): the manifest as a compact binary record (CompactBinaryCoder);
//   complete (0x02) and ack (0x03): nothing more.
// The decoders do not look at byte 0: ask decodeMessageType first and pick the decoder from
// its answer. Every function is pure and safe on any thread; the bytes are untrusted.

#include "Library/storage/ReportTransferManifest.h"
#include "Library/storage/ReportTransferMessageType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kelvra::ReportTransferMessage {

// Throws the coder's error; then no message is made.
QByteArray encodeReportMessage(const ReportTransferManifest& manifest);
QByteArray encodeCompleteMessage();
QByteArray encodeAckMessage();
QByteArray encodeErrorMessage(const QString& text);

// None for an empty message or a first byte of 4 and above; later bytes are not looked at.
std::optional<ReportTransferMessageType> decodeMessageType(QByteArrayView message);
// The manifest after byte 0; throws CompactBinaryError when there is none or it is not one.
ReportTransferManifest decodeManifest(QByteArrayView message);
// The text after byte 0 ("" when nothing follows); "Unknown error" when it is not UTF-8.
QString decodeErrorText(QByteArrayView message);

} // namespace kelvra::ReportTransferMessage
