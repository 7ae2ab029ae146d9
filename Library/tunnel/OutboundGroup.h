#pragma once
// The outbound groups as screens show them, made from the engine's group reports.

#include "Library/engine/ZovavuOutboundGroup.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace kelvra {

// A display name for an engine outbound type ("vless" → "VLESS", "urltest" → "URLTest").
QString outboundDisplayType(const QString& type);

struct OutboundGroupItem {
    QString tag;
    QString type;
    QDateTime urlTestTime; // invalid while untested
    quint16 urlTestDelay = 0; // milliseconds; 0 means none

    static OutboundGroupItem from(const ZovavuOutboundGroupItem& item);
    QString displayType() const { return outboundDisplayType(type); }
    // "38ms", or "" without a delay.
    QString delayString() const;

    bool operator==(const OutboundGroupItem&) const = default;
};

struct OutboundGroup {
    QString tag;
    QString type;
    QString selected;
    bool selectable = false;
    bool isExpand = false;
    QList<OutboundGroupItem> items;

    static OutboundGroup from(const ZovavuOutboundGroup& group);
    QString displayType() const { return outboundDisplayType(type); }

    bool operator==(const OutboundGroup&) const = default;
};

} // namespace kelvra
