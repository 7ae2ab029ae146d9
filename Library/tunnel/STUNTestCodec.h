/*
 * Describes one tool test to the shared ToolTestCodec: its handler type, event names and
 * conversions between reports and JSON. The generic deliver takes this struct as its template
 * argument.
 */
#pragma once
// The STUN test's reports as events of the tunnel protocol (ToolTestCodec.h):
// "stun.progress", "stun.result", "stun.error".

#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/tunnel/ToolTestCodec.h"

namespace kelvra {

struct STUNTestCodec {
    using Handler = ZovavuSTUNTestHandler;

    static inline const QString progressEvent = QStringLiteral("stun.progress");
    static inline const QString resultEvent = QStringLiteral("stun.result");
    static inline const QString errorEvent = QStringLiteral("stun.error");

    static QJsonObject encode(const ZovavuSTUNTestProgress& progress);
    static QJsonObject encode(const ZovavuSTUNTestResult& result);
    // The two decoders take the same argument and differ only in return type, so they cannot share
    // a name as the encode overloads do.
    static ZovavuSTUNTestProgress decodeProgress(const QJsonObject& data);
    static ZovavuSTUNTestResult decodeResult(const QJsonObject& data);

    static bool deliver(Handler& handler, const QString& name, const QJsonObject& data)
    {
        return ToolTestCodec::deliver<STUNTestCodec>(handler, name, data);
    }
};

} // namespace kelvra
