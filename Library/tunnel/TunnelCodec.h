#pragma once
// The JSON forms of the values that cross the tunnel socket (see TunnelProtocol.h). The
// decoders are lenient: a member that is missing or of another type takes the value's
// default, so a host and an application one release apart still understand each other.

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuConnection.h"
#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/engine/ZovavuSystemProxyStatus.h"
#include "Library/tunnel/KelvraAppFilterStatus.h"
#include "Library/tunnel/KelvraLatencyProbe.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace kelvra::TunnelCodec {

QJsonObject encode(const ZovavuStatusMessage& value);
ZovavuStatusMessage decodeStatus(const QJsonObject& object);

QJsonArray encode(const QList<ZovavuOutboundGroup>& groups);
QList<ZovavuOutboundGroup> decodeGroups(const QJsonArray& array);

QJsonArray encode(const QList<ZovavuOutboundGroupItem>& items);
QList<ZovavuOutboundGroupItem> decodeItems(const QJsonArray& array);

QJsonArray encode(const QList<ZovavuLogEntry>& entries);
QList<ZovavuLogEntry> decodeLogs(const QJsonArray& array);

QJsonObject encode(const ZovavuConnectionEvents& events);
ZovavuConnectionEvents decodeConnectionEvents(const QJsonObject& object);

QJsonObject encode(const ZovavuSystemProxyStatus& value);
ZovavuSystemProxyStatus decodeSystemProxyStatus(const QJsonObject& object);

// {"notes":[{"message":…,"migrationLink":…},…]}
QJsonObject encode(const QList<ZovavuDeprecatedNote>& notes);
QList<ZovavuDeprecatedNote> decodeDeprecatedNotes(const QJsonObject& object);

QString commandName(ZovavuCommand command);
std::optional<ZovavuCommand> commandFromName(const QString& name);

QJsonObject encode(const KelvraLatencyProbeRequest& value);
KelvraLatencyProbeRequest decodeProbeRequest(const QJsonObject& object);
QJsonObject encode(const KelvraLatencyProbeResponse& value);
KelvraLatencyProbeResponse decodeProbeResponse(const QJsonObject& object);

QJsonObject encode(const KelvraAppFilterStatus& value);
KelvraAppFilterStatus decodeAppFilterStatus(const QJsonObject& object);

} // namespace kelvra::TunnelCodec
