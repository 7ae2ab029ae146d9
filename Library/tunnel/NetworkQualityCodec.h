#pragma once
// The network-quality test's reports as events of the tunnel protocol: kelvra-system sends
// them on the connection that started the test ("networkQuality.progress",
// "networkQuality.result", "networkQuality.error" {"message": text or null}).

#include "Library/engine/ZovavuNetworkQualityTest.h"

#include <QJsonObject>
#include <QString>

namespace kelvra::NetworkQualityCodec {

inline const QString progressEvent = QStringLiteral("networkQuality.progress");
inline const QString resultEvent = QStringLiteral("networkQuality.result");
inline const QString errorEvent = QStringLiteral("networkQuality.error");

QJsonObject encode(const ZovavuNetworkQualityProgress& progress);
QJsonObject encode(const ZovavuNetworkQualityResult& result);
QJsonObject encodeError(const std::optional<QString>& message);

// Hands one event to the handler; returns whether it ended the test (result or error).
// Events of other names are ignored.
bool deliver(ZovavuNetworkQualityTestHandler& handler, const QString& name, const QJsonObject& data);

} // namespace kelvra::NetworkQualityCodec
