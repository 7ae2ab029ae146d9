#pragma once
// The kinds of dashboard card, their stored names, titles, icons and widths. A card's
// identity is its stored name; only the exact names below become cards.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

namespace DashboardCardType {
Q_NAMESPACE

// Declaration order is the order of allCases().
enum class DashboardCard { status, connections, uploadTraffic, downloadTraffic, httpProxy, clashMode, profile };
Q_ENUM_NS(DashboardCard)

} // namespace DashboardCardType

using DashboardCardType::DashboardCard;

namespace DashboardCards {

QList<DashboardCard> allCases();
// Upload and download first, then the rest in declaration order.
QList<DashboardCard> defaultOrder();
// The stored name ("uploadTraffic").
QString rawValue(DashboardCard card);
// The card of an exact stored name; none for any other text.
std::optional<DashboardCard> fromRawValue(const QString& name);
// The English title, the key of the word tables.
QString title(DashboardCard card);
// The symbol name of the card's icon (KelvraIcons).
QString icon(DashboardCard card);
// Status, connections, upload and download share a grid row when they stand together.
bool isHalfWidth(DashboardCard card);

} // namespace DashboardCards

} // namespace kelvra
