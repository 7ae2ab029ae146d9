#pragma once
// An SSH session to a Tailscale peer as messages of the tunnel protocol. The application
// starts it with "tailscale.ssh.start" (the options) on a connection of its own; kelvra-system
// then sends "tailscale.ssh.banner" {"text"}, "tailscale.ssh.ready" {}, "tailscale.ssh.output"
// {"data": base64} and one end, "tailscale.ssh.exit" {"exitCode", "signal", "errorMessage"}
// or "tailscale.ssh.error" {"message"} (texts may be null). The application sends
// "tailscale.ssh.input" {"data": base64}, "tailscale.ssh.resize" {"columns", "rows",
// "widthPixels", "heightPixels"} and "tailscale.ssh.close" {} on the same connection; closing
// the connection ends the session too.

#include "Library/engine/ZovavuTailscale.h"

#include <QJsonObject>
#include <QString>

namespace kelvra::TailscaleSSHCodec {

inline const QString startMethod = QStringLiteral("tailscale.ssh.start");
inline const QString inputMethod = QStringLiteral("tailscale.ssh.input");
inline const QString resizeMethod = QStringLiteral("tailscale.ssh.resize");
inline const QString closeMethod = QStringLiteral("tailscale.ssh.close");

inline const QString readyEvent = QStringLiteral("tailscale.ssh.ready");
inline const QString bannerEvent = QStringLiteral("tailscale.ssh.banner");
inline const QString outputEvent = QStringLiteral("tailscale.ssh.output");
inline const QString exitEvent = QStringLiteral("tailscale.ssh.exit");
inline const QString errorEvent = QStringLiteral("tailscale.ssh.error");

// The most bytes one output event carries; larger output comes in several.
constexpr qsizetype kMaxOutputChunk = 64 * 1024;

QJsonObject encode(const ZovavuTailscaleSSHOptions& options);
// Missing or mistyped members read as empty, false or zero; the host checks the values.
ZovavuTailscaleSSHOptions decodeOptions(const QJsonObject& params);

QJsonObject bytesData(const QByteArray& bytes);
// The bytes of an input or output message; empty for data that is not base64.
QByteArray decodeBytes(const QJsonObject& data);

struct Resize {
    qint32 columns = 0;
    qint32 rows = 0;
    qint32 widthPixels = 0;
    qint32 heightPixels = 0;

    bool operator==(const Resize&) const = default;
};
QJsonObject encode(const Resize& resize);
Resize decodeResize(const QJsonObject& params);

QJsonObject bannerData(const QString& text);
QJsonObject exitData(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage);
QJsonObject errorData(const std::optional<QString>& message);

// Hands one event to the handler; returns whether it ended the session (an exit or an
// error). Events of other names are ignored.
bool deliver(ZovavuTailscaleSSHHandler& handler, const QString& name, const QJsonObject& data);

} // namespace kelvra::TailscaleSSHCodec
