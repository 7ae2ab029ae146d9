#pragma once
// The TCP-handshake latency probe of one region: its endpoint and the hosts it refuses, the
// exchange with the running tunnel host, and, when no connected host can be asked, the
// probe the application runs itself over the physical interface. Every measurement leaves
// one latency-probe line in the diagnostics journal (a link without any usable endpoint
// none). Stateless; the checks are callable from any thread, the coroutines run on the main
// thread (the tunnel door lives there). Nothing here throws or reacts to cancellation:
// every outcome is a result.

#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"
#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/probing/ExtensionProbeState.h"
#include "ApplicationLibrary/probing/KelvraEndpoint.h"
#include "ApplicationLibrary/probing/PhysicalInterface.h"
#include "Library/network/PhysicalInterfaces.h"
#include "Library/tunnel/KelvraLatencyProbe.h"
#include "Library/tunnel/TunnelControl.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra::KelvraLatencyService {

// A probe's timeout is taken as 1 ms to this.
inline constexpr qint64 maximumTimeoutMs = 2000;

// The endpoint of a VLESS link (trimmed; the scheme in any letter case), or none when the
// text is no link the parser accepts or its host is refused.
std::optional<KelvraEndpoint> endpoint(const QString& vlessURI);

// True for hosts a handshake with says nothing about a server: empty, "localhost",
// "0.0.0.0", and IPv4 addresses in 0/8, 10/8, 127/8, 172.16/12 and 192.168/16. Names and
// IPv6 literals are never refused here.
bool isRejectedProbeHost(const QString& host);

// ---- One region ----

// The handshake latency of a profile's endpoint (its link's, else its probe host and port)
// with a timeout of 2000 ms; the record carries the profile's id and the three texts
// unchanged. A profile without either gives "Invalid vless URI" and writes no line.
QCoro::Task<KelvraProfileLatency> measure(KelvraServerProfile profile, QString batchID, QString probeID,
    QString measurementGeneration, TunnelControl& tunnel = TunnelControl::shared());

// The handshake latency of one endpoint: refused hosts and ports outside 1 to 65535 give
// "Invalid endpoint host"; otherwise the running tunnel host is asked first (timeout taken
// as 1 to 2000 ms), and only when no connected host can be asked does the application probe
// itself, over the physical interface looked up within the smaller of 500 ms and
// `timeoutMs`.
QCoro::Task<KelvraLatencyResult> measureEndpoint(QString host, qint64 port, qint64 timeoutMs, QString regionID,
    QString regionName, QString batchID, QString probeID, QString measurementGeneration,
    TunnelControl& tunnel = TunnelControl::shared());

// A batch of profiles, measured by the isolated profile probe; its result unchanged.
QCoro::Task<KelvraEncryptedProfileProbe::ProbeResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, KelvraEncryptedProfileProbe::ResultCallback onResult = {});

// ---- The running tunnel host ----

// Asks the tunnel host to time the handshake when the loaded tunnel is connected; inactive
// when the configuration cannot be loaded, none is installed or the tunnel is not
// connected; failed when the request itself fails. Each step leaves a "latency-probe"
// message in the journal.
QCoro::Task<ExtensionProbeState> requestExtensionProbe(KelvraLatencyProbeRequest request, TunnelControl& tunnel);

// The result of the host's answer, with its line: an answer for another batch, probe or
// generation (compared exactly) is "TCP connect failed"; a success over a VPN path or
// without milliseconds, and every failure, is "Latency response failed".
KelvraLatencyResult readProbeResponse(const KelvraLatencyProbeResponse& response, const KelvraLatencyProbeRequest& request);

// ---- Physical interface and the application's own handshake probe ----

// The interface of a listing a probe is bound to: the first usable one with a valid name
// among the Wi-Fi interfaces, else the cellular, else the wired Ethernet ones; none when
// nothing qualifies. vpnActive: some tunnel interface is up.
std::optional<PhysicalInterface> choosePhysicalInterface(const QList<NetworkInterfaceState>& interfaces);

// The interface from the system's listing, which runs off the calling thread; none when the
// listing has not answered within `timeoutMs` (at once for 0 or less).
QCoro::Task<std::optional<PhysicalInterface>> activePhysicalInterface(qint64 timeoutMs);

// Times a TCP handshake with the request's host and port over `interface` (the socket bound
// to it), limited to the request's timeoutMs taken as 1 to 2000 ms, and writes one
// latency-probe line. `vpnState` ("on" or "off") goes into the line. An unreachable network
// or host ends the probe at once as state "waiting", any other refusal as "failed"; both
// give "tcp_connect_failed".
QCoro::Task<KelvraLatencyResult> measureHandshakeProbe(KelvraLatencyProbeRequest request, PhysicalInterface interface,
    QString vpnState);

// Replaces how interface kinds are told (tests declare the links of their own network
// namespace physical, which sysfs cannot show); an empty function restores the system's.
void setInterfaceClassifier(PhysicalInterfaces::Classifier classifier);

} // namespace kelvra::KelvraLatencyService
