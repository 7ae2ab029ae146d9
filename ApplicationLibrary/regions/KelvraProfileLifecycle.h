#pragma once
// What the home screen needs to know of the region manager at one moment, to decide its
// connect button and status text: a plain copy, taken afresh at each evaluation.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"

#include <QString>

#include <optional>

namespace kelvra {

class KelvraRegionManager;
struct KelvraStrings;

namespace KelvraProfileLifecycle {

struct State {
    bool profileReady = false;
    bool isPreparing = false;
    bool isLoadingRegions = false;
    bool isMeasuringRegions = false;
    // Why the last preparation failed; never examined, only carried.
    std::optional<QString> profileError;
    bool hasRegions = false;
    std::optional<KelvraRegionItem> selectedRegion;
    std::optional<QString> preparedProfileId;

    // Reads the manager's published values once each. Main thread.
    explicit State(const KelvraRegionManager& manager);
    State() = default;

    bool isBusy() const { return isLoadingRegions || isMeasuringRegions || isPreparing; }
    // "regionsLoading" while busy, else "profileNotReady", whatever the error says.
    QString statusText(const KelvraStrings& strings) const;
};

} // namespace KelvraProfileLifecycle
} // namespace kelvra
