#pragma once
// The STUN test's reports as events of the tunnel protocol: kelvra-system sends them on the
// connection that started the test ("stun.progress", "stun.result", "stun.error"
// {"message": text or null}).

#include "Library/engine/ZovavuSTUNTest.h"

#include <QJsonObject>
#include <QString>

namespace kelvra::STUNTestCodec {

inline const QString progressEvent = QStringLiteral("stun.progress");
inline const QString resultEvent = QStringLiteral("stun.result");
inline const QString errorEvent = QStringLiteral("stun.error");

QJsonObject encode(const ZovavuSTUNTestProgress& progress);
QJsonObject encode(const ZovavuSTUNTestResult& result);

// Hands one event to the handler; returns whether it ended the test (result or error).
// Events of other names are ignored.
bool deliver(ZovavuSTUNTestHandler& handler, const QString& name, const QJsonObject& data);

} // namespace kelvra::STUNTestCodec
