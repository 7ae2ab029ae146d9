#pragma once
// The Tailscale status and ping as messages of the tunnel protocol. kelvra-system sends
// "tailscale.status" (an update, or a part of one: TailscaleStatusParts.h) and
// "tailscale.error" {"message": text or null} on the connection of a subscription,
// "tailscale.ping.result" and "tailscale.ping.error" on the connection of a ping.

#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/TailscaleStatusParts.h"

#include <QJsonObject>
#include <QString>

namespace kelvra::TailscaleCodec {

inline const QString statusEvent = QStringLiteral("tailscale.status");
inline const QString errorEvent = QStringLiteral("tailscale.error");
inline const QString pingResultEvent = QStringLiteral("tailscale.ping.result");
inline const QString pingErrorEvent = QStringLiteral("tailscale.ping.error");

QJsonObject encode(const ZovavuTailscaleStatusUpdate& update);
ZovavuTailscaleStatusUpdate decodeStatusUpdate(const QJsonObject& data);
QJsonObject encode(const ZovavuTailscalePingResult& result);
ZovavuTailscalePingResult decodePingResult(const QJsonObject& data);

// Hand one event to the handler; return whether it ended the stream (an error). Events of
// other names are ignored; a status comes to the handler once `parts` has all of it.
bool deliver(ZovavuTailscaleStatusHandler& handler, TailscaleStatusParts::Assembly& parts, const QString& name, const QJsonObject& data);
bool deliver(ZovavuTailscalePingHandler& handler, const QString& name, const QJsonObject& data);

} // namespace kelvra::TailscaleCodec
