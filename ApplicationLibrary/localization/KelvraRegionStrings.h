#pragma once
// Texts of the region picker, its tiles and the region status labels, for one interface
// language. Built only by KelvraStringCatalog.

#include <QString>

namespace kelvra {

struct KelvraRegionStrings {
    QString title;
    QString checking;
    QString recheck;
    QString excellent;
    QString good;
    QString medium;
    QString slow;
    QString reachableQuality;
    QString unavailableQuality;
    QString noServersAvailable;
    QString milliseconds;
    QString profilesShowingCached;
    QString readyToConnect;
    QString selectRegion;
    QString noAvailableServers;

    bool operator==(const KelvraRegionStrings&) const = default;
};

} // namespace kelvra
