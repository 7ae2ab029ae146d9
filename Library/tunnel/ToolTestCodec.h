#pragma once
// The reports of a tool test (network quality, STUN) as events of the tunnel protocol:
// kelvra-system sends a progress, a result and an error event {"message": text or null} on
// the connection that started the test. Each test's codec names its three events and encodes
// and decodes its records (NetworkQualityCodec, STUNTestCodec); the error and the delivery
// are the same for every test.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvra::ToolTestCodec {

QJsonObject encodeError(const std::optional<QString>& message);
// The message of an error event; none when it carries no text.
std::optional<QString> decodeError(const QJsonObject& data);

// Hands one event to the handler; returns whether it ended the test (result or error).
// Events of other names are ignored.
template <typename Codec>
bool deliver(typename Codec::Handler& handler, const QString& name, const QJsonObject& data)
{
    if (name == Codec::progressEvent) {
        handler.onProgress(Codec::decodeProgress(data));
        return false;
    }
    if (name == Codec::resultEvent) {
        handler.onResult(Codec::decodeResult(data));
        return true;
    }
    if (name == Codec::errorEvent) {
        handler.onError(decodeError(data));
        return true;
    }
    return false;
}

} // namespace kelvra::ToolTestCodec
