/*
 * Writes an error's optional text as a string or null and reads it back, so that no message stays
 * distinct from an empty one.
 */
#include "Library/tunnel/ToolTestCodec.h"

#include <QJsonValue>

namespace kelvra::ToolTestCodec {

QJsonObject encodeError(const std::optional<QString>& message)
{
    return { { "message", message ? QJsonValue(*message) : QJsonValue() } };
}

std::optional<QString> decodeError(const QJsonObject& data)
{
    const QJsonValue message = data.value(QLatin1String("message"));
    return message.isString() ? std::optional<QString>(message.toString()) : std::nullopt;
}

} // namespace kelvra::ToolTestCodec
