#include "ApplicationLibrary/probing/KelvraLatencyService.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kelvra::KelvraLatencyService {

std::optional<KelvraEndpoint> endpoint(const QString& vlessURI)
{
    const QString trimmed = vlessURI.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("vless://"))) {
        return std::nullopt;
    }
    ParsedVlessUri parsed;
    try {
        parsed = KelvraVlessToRoziRudConverter::parse(trimmed);
    } catch (const KelvraVlessParseException&) {
        return std::nullopt;
    }
    if (isRejectedProbeHost(parsed.host)) {
        return std::nullopt;
    }
    return KelvraEndpoint { parsed.host, parsed.port, parsed.sni.isEmpty() ? std::nullopt : std::optional(parsed.sni) };
}

bool isRejectedProbeHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("localhost") || lower == QLatin1String("0.0.0.0")) {
        return true;
    }
    in_addr address {};
    if (::inet_pton(AF_INET, trimmed.toUtf8().constData(), &address) != 1) {
        return false;
    }
    const auto* octets = reinterpret_cast<const unsigned char*>(&address.s_addr);
    const unsigned a = octets[0];
    const unsigned b = octets[1];
    return a == 0 || a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

} // namespace kelvra::KelvraLatencyService
