/*
 * Turns the messages of an SSH session into JSON objects and back, and hands the host's events to
 * a handler. Terminal bytes travel as base64 text, sizes as numbers, and optional texts as a
 * string or null. The decoders return plain values and never signal an error, so a bad member
 * becomes a default and the session continues. deliver ties the decoders together for the
 * receiving side and tells its caller when the session is over.
 */
#include "Library/tunnel/TailscaleSSHCodec.h"

#include <QJsonArray>
#include <QJsonValue>

namespace kelvra::TailscaleSSHCodec {
namespace {

QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

// Tells no text from empty text: null, a missing key or a number gives none, while "" gives an
// empty string.
std::optional<QString> optionalText(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

qint32 int32(const QJsonObject& object, const char* key)
{
    // Fractions are cut off, so 80.9 reads as 80; a value out of range becomes 0 rather than the
    // nearest limit, so 3000000000 reads as 0.
    const double value = object.value(QLatin1String(key)).toDouble();
    // Out-of-range numbers would be undefined as an integer conversion.
    return value >= -2147483648.0 && value <= 2147483647.0 ? qint32(value) : 0;
}

} // namespace

QJsonObject encode(const ZovavuTailscaleSSHOptions& options)
{
    return { { "endpointTag", options.endpointTag }, { "peerAddress", options.peerAddress }, { "username", options.username },
        { "terminalType", options.terminalType }, { "columns", options.columns }, { "rows", options.rows },
        { "hostKeys", QJsonArray::fromStringList(options.hostKeys) }, { "forwardAgent", options.forwardAgent } };
}

ZovavuTailscaleSSHOptions decodeOptions(const QJsonObject& params)
{
    ZovavuTailscaleSSHOptions options;
    options.endpointTag = params.value(QLatin1String("endpointTag")).toString();
    options.peerAddress = params.value(QLatin1String("peerAddress")).toString();
    options.username = params.value(QLatin1String("username")).toString();
    options.terminalType = params.value(QLatin1String("terminalType")).toString();
    options.columns = int32(params, "columns");
    options.rows = int32(params, "rows");
    for (const QJsonValue& key : params.value(QLatin1String("hostKeys")).toArray()) {
        // Other elements are skipped, because toString would turn them into empty host keys.
        if (key.isString()) {
            options.hostKeys.append(key.toString());
        }
    }
    options.forwardAgent = params.value(QLatin1String("forwardAgent")).toBool();
    return options;
}

// A JSON string holds Unicode text, not raw bytes, so output that is not valid UTF-8 would be
// damaged without base64.
QJsonObject bytesData(const QByteArray& bytes) { return { { "data", QString::fromLatin1(bytes.toBase64()) } }; }

QByteArray decodeBytes(const QJsonObject& data)
{
    // By default Qt skips invalid characters and decodes the rest, which would yield altered
    // bytes; with this option one bad character rejects the whole text. For example "aGk=" gives
    // "hi", and "aG*k=" gives nothing.
    const auto decoded = QByteArray::fromBase64Encoding(data.value(QLatin1String("data")).toString().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QJsonObject encode(const Resize& resize)
{
    return { { "columns", resize.columns }, { "rows", resize.rows }, { "widthPixels", resize.widthPixels },
        { "heightPixels", resize.heightPixels } };
}

Resize decodeResize(const QJsonObject& params)
{
    return { int32(params, "columns"), int32(params, "rows"), int32(params, "widthPixels"), int32(params, "heightPixels") };
}

QJsonObject bannerData(const QString& text) { return { { "text", text } }; }

QJsonObject exitData(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage)
{
    return { { "exitCode", exitCode }, { "signal", optionalText(signal) }, { "errorMessage", optionalText(errorMessage) } };
}

QJsonObject errorData(const std::optional<QString>& message) { return { { "message", optionalText(message) } }; }

bool deliver(ZovavuTailscaleSSHHandler& handler, const QString& name, const QJsonObject& data)
{
    if (name == outputEvent) {
        // Malformed data still calls onOutput, with no bytes, as decodeBytes does not tell it from
        // an empty chunk.
        handler.onOutput(decodeBytes(data));
        return false;
    }
    if (name == bannerEvent) {
        handler.onAuthBanner(optionalText(data.value(QLatin1String("text"))));
        return false;
    }
    if (name == readyEvent) {
        handler.onReady();
        return false;
    }
    if (name == exitEvent) {
        handler.onExit(int32(data, "exitCode"), optionalText(data.value(QLatin1String("signal"))),
            optionalText(data.value(QLatin1String("errorMessage"))));
        // True tells the caller that no further event is expected; the error branch below does the
        // same.
        return true;
    }
    if (name == errorEvent) {
        handler.onError(optionalText(data.value(QLatin1String("message"))));
        return true;
    }
    return false;
}

} // namespace kelvra::TailscaleSSHCodec
