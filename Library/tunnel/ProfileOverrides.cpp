/*
 * Turns stored override settings into route edits on a tun inbound, in two separate steps.
 * applySubRanges() decides from the route lists it finds which address families to fill in, so it
 * comes before applyExclusions(), whose entries belong to both families and would keep it from
 * adding anything.
 */
#include "Library/tunnel/ProfileOverrides.h"

#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/TunInboundRoutes.h"

namespace kelvra {
namespace {

const QStringList kDefaultRouteExclusions { QStringLiteral("0.0.0.0/31"), QStringLiteral("::/127") };
const QStringList kIPv4SubRanges { QStringLiteral("0.0.0.0/1"), QStringLiteral("128.0.0.0/1") };
const QStringList kIPv6SubRanges { QStringLiteral("::/1"), QStringLiteral("8000::/1") };

QString overrideFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A family the profile routes by its own lists keeps them as they are.
bool routedByProfile(const QJsonObject& inbound, QAbstractSocket::NetworkLayerProtocol family)
{
    return TunInboundRoutes::hasFamily(inbound, TunInboundRoutes::routeAddress, family)
        || TunInboundRoutes::hasFamily(inbound, TunInboundRoutes::routeExcludeAddress, family);
}

} // namespace

ProfileOverrides ProfileOverrides::stored()
{
    return { SharedPreferences::excludeDefaultRoute.get(), SharedPreferences::autoRouteUseSubRangesByDefault.get(),
        SharedPreferences::excludeAPNsRoute.get() };
}

bool ProfileOverrides::applySubRanges(QJsonObject& inbound) const
{
    // A missing auto_route reads as false, so such an inbound is left alone.
    if (!autoRouteUseSubRangesByDefault || !inbound.value(QStringLiteral("auto_route")).toBool()) {
        return false;
    }
    QStringList ranges;
    if (!routedByProfile(inbound, QAbstractSocket::IPv4Protocol)) {
        ranges << kIPv4SubRanges;
    }
    if (!routedByProfile(inbound, QAbstractSocket::IPv6Protocol)) {
        ranges << kIPv6SubRanges;
    }
    return TunInboundRoutes::append(inbound, TunInboundRoutes::routeAddress, ranges);
}

bool ProfileOverrides::applyExclusions(QJsonObject& inbound) const
{
    return excludeDefaultRoute && TunInboundRoutes::append(inbound, TunInboundRoutes::routeExcludeAddress, kDefaultRouteExclusions);
}

QString ProfileOverrides::describe() const
{
    return QStringLiteral("excludeDefaultRoute=%1 autoRouteUseSubRangesByDefault=%2 excludeAPNsRoute=%3")
        .arg(overrideFlag(excludeDefaultRoute), overrideFlag(autoRouteUseSubRangesByDefault), overrideFlag(excludeAPNsRoute));
}

} // namespace kelvra
