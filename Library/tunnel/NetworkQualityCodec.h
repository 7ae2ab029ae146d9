/*
 * Describes the network-quality test to the code shared by the tool tests. ExtensionToolTestBridge
 * takes the handler type, event names and encode functions from here to send reports, and deliver
 * passes a received event to ToolTestCodec with this codec as its template argument, so both ends
 * use the same names.
 */
#pragma once
// The network-quality test's reports as events of the tunnel protocol (ToolTestCodec.h):
// "networkQuality.progress", "networkQuality.result", "networkQuality.error".

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/tunnel/ToolTestCodec.h"

namespace kelvra {

struct NetworkQualityCodec {
    using Handler = ZovavuNetworkQualityTestHandler;

    static inline const QString progressEvent = QStringLiteral("networkQuality.progress");
    static inline const QString resultEvent = QStringLiteral("networkQuality.result");
    static inline const QString errorEvent = QStringLiteral("networkQuality.error");

    static QJsonObject encode(const ZovavuNetworkQualityProgress& progress);
    // A progress object would also convert to this parameter, but overload resolution prefers the
    // exact type, so its phase is not lost.
    static QJsonObject encode(const ZovavuNetworkQualityResult& result);
    static ZovavuNetworkQualityProgress decodeProgress(const QJsonObject& data);
    static ZovavuNetworkQualityResult decodeResult(const QJsonObject& data);

    static bool deliver(Handler& handler, const QString& name, const QJsonObject& data)
    {
        return ToolTestCodec::deliver<NetworkQualityCodec>(handler, name, data);
    }
};

} // namespace kelvra
