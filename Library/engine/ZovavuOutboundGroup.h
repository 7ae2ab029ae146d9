#pragma once
// Outbound groups as the engine reports them on its groups stream (selector and urltest
// outbounds of the running configuration), and the per-outbound URL-test results of its
// outbounds stream.

#include <QList>
#include <QString>

namespace kelvra {

struct ZovavuOutboundGroupItem {
    QString tag;
    QString type;
    qint64 urlTestTime = 0;  // milliseconds since 1970 of the last test; 0 = never tested
    qint32 urlTestDelay = 0; // milliseconds; meaningful only while urlTestTime > 0

    bool operator==(const ZovavuOutboundGroupItem&) const = default;
};

struct ZovavuOutboundGroup {
    QString tag;
    QString type; // "selector" or "urltest"
    bool selectable = false;
    QString selected;
    bool isExpand = false;
    QList<ZovavuOutboundGroupItem> items;

    bool operator==(const ZovavuOutboundGroup&) const = default;
};

} // namespace kelvra
