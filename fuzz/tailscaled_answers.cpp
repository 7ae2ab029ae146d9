// What tailscaled's local API answers, read as the daemon client reads it: the same bytes
// as a status, a ping reply and a refusal. Any bytes give records whose user groups are
// sorted by login name and their peers by DNS name, times that are never negative, an exit
// node that says it is one, a finite latency, and a refusal text that is never empty nor
// longer than its bound (a refusal to a user who may not ask says who may).

#include "Library/engine/ZovavuTailscaleDaemonJson.h"
#include "fuzz/FuzzSupport.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

using namespace kelvra;
namespace Daemon = kelvra::ZovavuTailscaleDaemonJson;

namespace {

constexpr qsizetype maxErrorCharacters = 300;

void checkPeer(const ZovavuTailscalePeer& peer, const QString& detail)
{
    KELVRA_FUZZ_REQUIRE(peer.keyExpiry >= 0 && peer.lastSeen >= 0, detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size).toByteArray();
    const QString detail = fuzz::shown(body);
    const QJsonObject answer = QJsonDocument::fromJson(body).object();

    const ZovavuTailscaleEndpointStatus status = Daemon::endpointStatus(QStringLiteral("ts"), answer);
    KELVRA_FUZZ_REQUIRE(status.endpointTag == QLatin1String("ts") && !status.keyAuth, detail);
    if (status.self_) {
        checkPeer(*status.self_, detail);
    }
    if (status.exitNode) {
        KELVRA_FUZZ_REQUIRE(status.exitNode->exitNode, detail);
        checkPeer(*status.exitNode, detail);
    }
    KELVRA_FUZZ_REQUIRE(std::is_sorted(status.userGroups.begin(), status.userGroups.end(),
                            [](const auto& a, const auto& b) { return a.loginName < b.loginName; }),
        detail);
    for (const ZovavuTailscaleUserGroup& group : status.userGroups) {
        KELVRA_FUZZ_REQUIRE(std::is_sorted(group.peers.begin(), group.peers.end(),
                                [](const auto& a, const auto& b) { return a.dnsName < b.dnsName; }),
            detail);
        for (const ZovavuTailscalePeer& peer : group.peers) {
            checkPeer(peer, detail);
        }
    }

    const ZovavuTailscalePingResult ping = Daemon::pingResult(answer);
    KELVRA_FUZZ_REQUIRE(std::isfinite(ping.latencyMs) && ping.isDirect == !ping.endpoint.isEmpty(), detail);

    const QString refused = Daemon::errorText(500, body);
    KELVRA_FUZZ_REQUIRE(!refused.isEmpty() && refused.size() <= maxErrorCharacters, detail);
    const QString forbidden = Daemon::errorText(403, body);
    KELVRA_FUZZ_REQUIRE(forbidden.size() > refused.size(), detail);
    return 0;
}
