#pragma once
// One message of the engine's status stream, sent to subscribed command clients once a
// second. This engine carries no user traffic, so `trafficAvailable` is always false and
// the traffic and connection counters are always zero; memory and goroutines (the
// engine process's thread count) are measured.

#include <QtGlobal>

namespace kelvra {

struct ZovavuStatusMessage {
    qint64 memory = 0; // resident bytes of the engine's process
    qint32 goroutines = 0;
    qint32 connectionsIn = 0;
    qint32 connectionsOut = 0;
    bool trafficAvailable = false;
    qint64 uplink = 0; // bytes per second
    qint64 downlink = 0;
    qint64 uplinkTotal = 0;
    qint64 downlinkTotal = 0;

    bool operator==(const ZovavuStatusMessage&) const = default;
};

} // namespace kelvra
