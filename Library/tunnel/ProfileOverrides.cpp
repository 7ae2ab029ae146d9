#include "Library/tunnel/ProfileOverrides.h"

#include "Library/storage/SharedPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvra {
namespace {

const QStringList kDefaultRouteExclusions { QStringLiteral("0.0.0.0/31"), QStringLiteral("::/127") };

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Adds the missing exclusions to one tun inbound; true when it changed. A single address
// written as a string is kept as the first element of the list.
bool excludeDefaultRoute(QJsonObject& inbound)
{
    QJsonArray addresses;
    const QJsonValue current = inbound.value(QStringLiteral("route_exclude_address"));
    if (current.isString()) {
        addresses.append(current);
    } else if (current.isArray()) {
        addresses = current.toArray();
    }
    bool changed = !current.isArray();
    for (const QString& prefix : kDefaultRouteExclusions) {
        if (!addresses.contains(prefix)) {
            addresses.append(prefix);
            changed = true;
        }
    }
    if (changed) {
        inbound.insert(QStringLiteral("route_exclude_address"), addresses);
    }
    return changed;
}

} // namespace

ProfileOverrides ProfileOverrides::stored()
{
    return { SharedPreferences::excludeDefaultRoute.get(), SharedPreferences::autoRouteUseSubRangesByDefault.get(),
        SharedPreferences::excludeAPNsRoute.get() };
}

QString ProfileOverrides::applyTo(const QString& configuration) const
{
    if (!excludeDefaultRoute) {
        return configuration;
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(configuration.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return configuration;
    }
    QJsonObject root = document.object();
    QJsonArray inbounds = root.value(QStringLiteral("inbounds")).toArray();
    bool changed = false;
    for (qsizetype index = 0; index < inbounds.size(); ++index) {
        QJsonObject inbound = inbounds.at(index).toObject();
        if (inbound.value(QStringLiteral("type")).toString() != QLatin1String("tun")) {
            continue;
        }
        if (kelvra::excludeDefaultRoute(inbound)) {
            inbounds.replace(index, inbound);
            changed = true;
        }
    }
    if (!changed) {
        return configuration;
    }
    root.insert(QStringLiteral("inbounds"), inbounds);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

QString ProfileOverrides::describe() const
{
    return QStringLiteral("excludeDefaultRoute=%1 autoRouteUseSubRangesByDefault=%2 excludeAPNsRoute=%3")
        .arg(flag(excludeDefaultRoute), flag(autoRouteUseSubRangesByDefault), flag(excludeAPNsRoute));
}

} // namespace kelvra
