/*
 * Maps each card to its stored name, title and icon, with a switch for each, and to its width. The
 * stored name links cards to the preferences: rawValue gives it, and fromRawValue finds the card
 * by comparing names over allCases. The switches have no default branch, so a compiler can warn
 * when a new enum value is missing from one; the two card lists have no such help and need the
 * value added by hand.
 */
#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"

namespace kelvra::DashboardCards {

// A card left out here is not found by fromRawValue, so its stored name would be dropped on
// loading.
QList<DashboardCard> allCases()
{
    return { DashboardCard::status, DashboardCard::connections, DashboardCard::uploadTraffic, DashboardCard::downloadTraffic,
        DashboardCard::httpProxy, DashboardCard::clashMode, DashboardCard::profile };
}

// As grid rows this gives upload with download, status with connections, then the other three
// alone.
QList<DashboardCard> defaultOrder()
{
    return { DashboardCard::uploadTraffic, DashboardCard::downloadTraffic, DashboardCard::status, DashboardCard::connections,
        DashboardCard::httpProxy, DashboardCard::clashMode, DashboardCard::profile };
}

QString rawValue(DashboardCard card)
{
    // The configuration saves these strings; after a change to one, lists saved earlier no longer
    // match that card.
    switch (card) {
    case DashboardCard::status:
        return QStringLiteral("status");
    case DashboardCard::connections:
        return QStringLiteral("connections");
    case DashboardCard::uploadTraffic:
        return QStringLiteral("uploadTraffic");
    case DashboardCard::downloadTraffic:
        return QStringLiteral("downloadTraffic");
    case DashboardCard::httpProxy:
        return QStringLiteral("httpProxy");
    case DashboardCard::clashMode:
        return QStringLiteral("clashMode");
    case DashboardCard::profile:
        return QStringLiteral("profile");
    }
    return {};
}

// The match is case-sensitive: "status" is found, "Status" is not.
std::optional<DashboardCard> fromRawValue(const QString& name)
{
    for (DashboardCard card : allCases()) {
        if (rawValue(card) == name) {
            return card;
        }
    }
    return std::nullopt;
}

QString title(DashboardCard card)
{
    switch (card) {
    case DashboardCard::status:
        return DashboardWords::status;
    case DashboardCard::connections:
        return DashboardWords::connections;
    case DashboardCard::uploadTraffic:
        return DashboardWords::upload;
    case DashboardCard::downloadTraffic:
        return DashboardWords::download;
    case DashboardCard::httpProxy:
        return DashboardWords::systemHTTPProxy;
    case DashboardCard::clashMode:
        return DashboardWords::routingMode;
    case DashboardCard::profile:
        return DashboardWords::profile;
    }
    return {};
}

QString icon(DashboardCard card)
{
    switch (card) {
    case DashboardCard::status:
        return QStringLiteral("info.circle.fill");
    case DashboardCard::connections:
        return QStringLiteral("link.circle.fill");
    case DashboardCard::uploadTraffic:
        return QStringLiteral("arrow.up.circle.fill");
    case DashboardCard::downloadTraffic:
        return QStringLiteral("arrow.down.circle.fill");
    case DashboardCard::httpProxy:
        return QStringLiteral("network");
    case DashboardCard::clashMode:
        return QStringLiteral("circle.grid.2x2.fill");
    case DashboardCard::profile:
        return QStringLiteral("doc.text.fill");
    }
    return {};
}

bool isHalfWidth(DashboardCard card)
{
    return card == DashboardCard::status || card == DashboardCard::connections || card == DashboardCard::uploadTraffic
        || card == DashboardCard::downloadTraffic;
}

} // namespace kelvra::DashboardCards
