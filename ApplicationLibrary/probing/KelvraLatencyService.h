#pragma once
// The TCP-handshake latency probe of one region: its endpoint and the hosts it refuses, the
// physical interface it is bound to and the probe the application runs itself. Stateless;
// the checks are callable from any thread, the coroutines from any thread with an event
// loop. Nothing here throws or reacts to cancellation: every outcome is a result.

#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"
#include "ApplicationLibrary/probing/KelvraEndpoint.h"
#include "ApplicationLibrary/probing/PhysicalInterface.h"
#include "Library/network/PhysicalInterfaces.h"
#include "Library/tunnel/KelvraLatencyProbe.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra::KelvraLatencyService {

// The endpoint of a VLESS link (trimmed; the scheme in any letter case), or none when the
// text is no link the parser accepts or its host is refused.
std::optional<KelvraEndpoint> endpoint(const QString& vlessURI);

// True for hosts a handshake with says nothing about a server: empty, "localhost",
// "0.0.0.0", and IPv4 addresses in 0/8, 10/8, 127/8, 172.16/12 and 192.168/16. Names and
// IPv6 literals are never refused here.
bool isRejectedProbeHost(const QString& host);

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
