#pragma once
// The reports of a tool test (network quality, STUN) as events of the tunnel protocol:
// kelvra-system sends a progress, a result and an error event {"message": text or null} on
// the connection that started the test. Each test names its three events and encodes and
// decodes its records (NetworkQualityCodec.cpp, STUNTestCodec.cpp); the error (also of the
// Tailscale streams) and the delivery are the same for every test.

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/engine/ZovavuSTUNTest.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvra {

namespace ToolTestCodec {
QJsonObject encodeError(const std::optional<QString>& message);
// The message of an error event; none when it carries no text.
std::optional<QString> decodeError(const QJsonObject& data);
} // namespace ToolTestCodec

template <typename Progress, typename Result>
struct ToolTestCodecOf {
    using Handler = ZovavuToolTestHandler<Progress, Result>;

    static const QString progressEvent;
    static const QString resultEvent;
    static const QString errorEvent;

    static QJsonObject encode(const Progress& progress);
    static QJsonObject encode(const Result& result);
    static Progress decodeProgress(const QJsonObject& data);
    static Result decodeResult(const QJsonObject& data);

    // Hands one event to the handler; returns whether it ended the test (result or error).
    // Events of other names are ignored.
    static bool deliver(Handler& handler, const QString& name, const QJsonObject& data)
    {
        if (name == progressEvent) {
            handler.onProgress(decodeProgress(data));
            return false;
        }
        if (name == resultEvent) {
            handler.onResult(decodeResult(data));
            return true;
        }
        if (name == errorEvent) {
            handler.onError(ToolTestCodec::decodeError(data));
            return true;
        }
        return false;
    }
};

// "networkQuality.progress", "networkQuality.result", "networkQuality.error".
using NetworkQualityCodec = ToolTestCodecOf<ZovavuNetworkQualityProgress, ZovavuNetworkQualityResult>;
template <> const QString NetworkQualityCodec::progressEvent;
template <> const QString NetworkQualityCodec::resultEvent;
template <> const QString NetworkQualityCodec::errorEvent;

// "stun.progress", "stun.result", "stun.error".
using STUNTestCodec = ToolTestCodecOf<ZovavuSTUNTestProgress, ZovavuSTUNTestResult>;
template <> const QString STUNTestCodec::progressEvent;
template <> const QString STUNTestCodec::resultEvent;
template <> const QString STUNTestCodec::errorEvent;

} // namespace kelvra
