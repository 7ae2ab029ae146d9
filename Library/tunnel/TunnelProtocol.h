#pragma once
// The socket protocol between the application (Library/tunnel) and kelvra-system.
//
// Transport: a Unix-domain stream socket at TunnelProtocol::socketPath() inside the
// per-user 0700 runtime directory. Each side checks with SO_PEERCRED that the other runs
// as the same user and drops the connection otherwise.
//
// Framing: every message is one frame: a 4-byte unsigned big-endian length N
// (1 ≤ N ≤ kMaxFrameBytes) followed by N bytes of UTF-8 JSON text holding one object.
// A frame of another length, or whose text is not a JSON object, ends the connection. A
// peer that stops reading is dropped once more than kMaxBacklogBytes wait to be sent to it.
// The host reads a frame longer than 32 KiB only as its connections' shared room allows
// (TunnelReadBudget.h), and closes a connection quiet for long that holds no stream.
// A message too large for a frame is not sent: a reply becomes a protocolError reply, and a
// stream's report ends that stream with its error event.
//
// Messages: every object has "version": kVersion; a message of another version is
// answered with a protocolError (when it carries an id) and the connection is closed.
//   request  {"version":1, "id":<integer>, "method":<text>, "params":{…}}     app → host
//   reply    {"version":1, "id":<integer>, "result":{…}}                      host → app
//            {"version":1, "id":<integer>, "error":{"domain","code","description"}}
//   event    {"version":1, "event":<text>, "data":{…}}                        host → app
//
// Methods (params → result):
//   tunnel.status   {}                     → {"status", "connectedAt" (ms since 1970, or null), "pid"}
//   tunnel.watch    {}                     → tunnel.status's result; then "tunnel.status" events
//   tunnel.start    {}                     → tunnel.status's result once the engine runs
//   tunnel.stop     {}                     → {}; the host then ends
//   tunnel.reload   {}                     → tunnel.status's result
//   tunnel.onDemand {"enabled","alwaysOn"} → {}; the host records the stored on-demand
//                                            mode and rules (Linux has no on-demand connection)
//   probe.latency   KelvraLatencyProbeRequest → KelvraLatencyProbeResponse
//   appFilter.status {}                    → KelvraAppFilterStatus
//   command.subscribe {"commands":[names], "logMaxLines", "connectionStateFilter",
//                      "connectionSort"}   → {}; then the stream events below
//   command.selectOutbound {"group","outbound"}, command.setGroupExpand {"group","expand"},
//   command.urlTest {"group"}, command.closeConnections {}, command.closeConnection {"id"},
//   command.setClashMode {"mode"}, command.setSystemProxyEnabled {"enabled"},
//   command.clearLogs {}, command.setDefaultLogLevel {"level"} → {}
//   command.getSystemProxyStatus {} → {"available","enabled"}
//   command.getDeprecatedNotes {}   → {"notes":[{"message":…,"migrationLink":…},…]}
//   command.startNetworkQualityTest {"configURL","outbound","serial","maxRuntime","http3"} → {}
//                      once the test runs; then its "networkQuality.*" events
//                      (NetworkQualityCodec.h) on this connection, whose close stops it
//   command.startSTUNTest {"server","outbound"} → {} once the test runs; then its "stun.*"
//                      events (STUNTestCodec.h), as above
//   command.getStartedAt {}         → {"startedAt": ms since 1970 of the engine's start, 0 unknown}
//   tailscale.subscribe {}          → {}; then "tailscale.status" events with every snapshot of
//                      the running configuration's Tailscale endpoints (one too large for a
//                      frame in parts, TailscaleStatusParts.h), "tailscale.error" when it ends
//                      (TailscaleCodec.h), until this connection closes
//   tailscale.setExitNode {"endpointTag","stableID"}, tailscale.logout {"endpointTag"} → {}
//                      once tailscaled did it; a refusal is the error, with the daemon's text
//   tailscale.ping {"endpointTag","peerIP"} → {}; then a "tailscale.ping.result" a second,
//                      "tailscale.ping.error" when it ends, until this connection closes
//   tailscale.ssh.start ZovavuTailscaleSSHOptions → {} once the session's thread runs; then
//                      its "tailscale.ssh.*" events (TailscaleSSHCodec.h) on this connection,
//                      which also takes tailscale.ssh.input, .resize and .close; its close
//                      ends the session
//
// Remote control: the same frames over TLS (RemoteControlListener.h). The first request
// must be remote.authenticate {"secret"} → {}, in a frame of at most 4096 bytes (the limit of
// every frame before it is answered); an authenticated remote peer may send only
// command.* and tailscale.* requests, none of the commands that write reports (OOM report,
// crash triggers); its SSH sessions authenticate with "none" only and
// may not forward an agent (this machine's user's agent and keys are not lent to it).
// Stream events: "connected", "disconnected" {"message"}, "status" (ZovavuStatusMessage),
//   "groups" {"groups"}, "outbounds" {"outbounds"}, "logs" {"entries"}, "logs.clear",
//   "logs.level" {"level"}, "clashMode.initialize" {"modes","current"},
//   "clashMode.update" {"mode"}, "connections" (ZovavuConnectionEvents).

#include "Library/core/DomainError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <optional>

namespace kelvra::TunnelProtocol {

constexpr int kVersion = 1;
constexpr quint32 kMaxFrameBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxBacklogBytes = 2 * qint64(kMaxFrameBytes);

QString socketPath();
// Held (flock) by the running kelvra-system of the user; a second one finds it taken.
QString lockPath();

// The frame of a message; none when its text is longer than kMaxFrameBytes.
std::optional<QByteArray> frame(const QJsonObject& message);
// The same, throwing TunnelError(protocolError) for a message too large.
QByteArray encodeFrame(const QJsonObject& message);

// Collects bytes and yields whole messages; throws TunnelError(protocolError) on a bad frame.
class FrameReader {
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    std::optional<QJsonObject> next();
    // Frames longer than `bytes` (at most kMaxFrameBytes) break the protocol from now on.
    void limitFrames(quint32 bytes) { m_maxFrameBytes = std::min(bytes, kMaxFrameBytes); }
    // The bytes held of frames not yet taken.
    qsizetype buffered() const { return m_buffer.size(); }
    // Makes room for `bytes` at once, rather than by doubling as they come.
    void reserve(qsizetype bytes) { m_buffer.reserve(bytes); }
    // The length the frame at the head announces, once its first four bytes are in.
    std::optional<quint32> headLength() const;

private:
    QByteArray m_buffer;
    quint32 m_maxFrameBytes = kMaxFrameBytes;
};

QJsonObject request(qint64 id, const QString& method, const QJsonObject& params);
QJsonObject reply(qint64 id, const QJsonObject& result);
QJsonObject errorReply(qint64 id, const QString& domain, int code, const QString& description);
// The error a reply carries, as the host raised it (its domain "KelvraTunnel" when it names none).
DomainError replyError(const QJsonObject& error);
QJsonObject event(const QString& name, const QJsonObject& data);

} // namespace kelvra::TunnelProtocol
