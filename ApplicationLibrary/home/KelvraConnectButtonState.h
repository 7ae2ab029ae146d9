#pragma once
// The one value the connect button and the status card show: what a press does, the
// caption, whether the button takes presses, the status title and why no connection can
// start yet. Derived afresh from the tunnel status, the engine state the tunnel host
// reported, the region manager's lifecycle snapshot and the screen's texts; never stored,
// and computing it reads no file.

#include "ApplicationLibrary/home/KelvraConnectButtonMode.h"
#include "ApplicationLibrary/regions/KelvraProfileLifecycle.h"
#include "Library/storage/KelvraTunnelState.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraStrings;

struct KelvraConnectButtonState {
    TunnelStatus serviceStatus = TunnelStatus::disconnected;
    // Connected or reasserting, and the tunnel host reports its engine running.
    bool coreReady = false;
    bool profileReady = false;
    KelvraConnectButtonMode buttonMode = KelvraConnectButtonMode::disabled;
    QString buttonLabel;
    bool buttonEnabled = false;
    QString statusTitle;
    // Why a connection cannot start yet; absent when a profile is ready.
    std::optional<QString> blockReason;

    // The engine state the tunnel host writes once its engine runs.
    static inline const QString coreReadyState = QStringLiteral("coreReady");

    // "Cancel" follows the system's language (the standard word tables); every other text
    // comes from `strings`.
    static KelvraConnectButtonState resolve(TunnelStatus status, const std::optional<KelvraAppliedTunnel>& applied,
        const KelvraProfileLifecycle::State& lifecycle, const KelvraStrings& strings);

    bool operator==(const KelvraConnectButtonState&) const = default;
};

} // namespace kelvra
