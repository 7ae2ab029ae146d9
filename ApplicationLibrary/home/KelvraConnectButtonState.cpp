/*
 * Derives the whole button and status state from its arguments, holding nothing between calls.
 * resolve() first settles whether the engine is ready, then lets one helper choose mode, caption
 * and enablement and another choose the title, both from that same answer. Tunnel status decides
 * first; the profile lifecycle affects the button only when the tunnel is invalid or disconnected.
 */
#include "ApplicationLibrary/home/KelvraConnectButtonState.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

namespace kelvra {
namespace {

struct Button {
    KelvraConnectButtonMode mode;
    QString label;
    bool enabled;
};

Button buttonFor(TunnelStatus status, bool coreReady, const KelvraProfileLifecycle::State& lifecycle, const KelvraStrings& strings)
{
    switch (status) {
    case TunnelStatus::connecting:
        return { KelvraConnectButtonMode::transition, KelvraBundleWords::standard(QStringLiteral("Cancel")), true };
    case TunnelStatus::connected:
        // A connected tunnel whose engine is not ready still counts as a transition, so the button
        // offers a cancel instead of a disconnect.
        if (coreReady) {
            return { KelvraConnectButtonMode::disconnect, strings.disconnect, true };
        }
        return { KelvraConnectButtonMode::transition, strings.connecting, true };
    case TunnelStatus::reasserting:
        return { KelvraConnectButtonMode::transition, strings.connecting, true };
    case TunnelStatus::disconnecting:
        // The one transition that takes no presses by itself; a pending cancel in the button
        // overrides this.
        return { KelvraConnectButtonMode::transition, strings.disconnecting, false };
    case TunnelStatus::invalid:
    case TunnelStatus::disconnected:
        break;
    }
    // A ready profile wins even if an error is also recorded. Without either, the caption says
    // preparing; with an error alone, the lifecycle's own text is shown.
    if (lifecycle.profileReady) {
        return { KelvraConnectButtonMode::connect, strings.connect, true };
    }
    if (!lifecycle.profileError) {
        return { KelvraConnectButtonMode::disabled, strings.preparing, false };
    }
    return { KelvraConnectButtonMode::disabled, lifecycle.statusText(strings), false };
}

QString titleFor(TunnelStatus status, bool coreReady, const KelvraStrings& strings)
{
    switch (status) {
    case TunnelStatus::connecting:
    case TunnelStatus::reasserting:
        return strings.connecting;
    case TunnelStatus::connected:
        return coreReady ? strings.connected : strings.connecting;
    case TunnelStatus::disconnecting:
        return strings.disconnecting;
    case TunnelStatus::invalid:
    case TunnelStatus::disconnected:
        break;
    }
    return strings.notConnected;
}

} // namespace

KelvraConnectButtonState KelvraConnectButtonState::resolve(TunnelStatus status, const std::optional<KelvraAppliedTunnel>& applied,
    const KelvraProfileLifecycle::State& lifecycle, const KelvraStrings& strings)
{
    KelvraConnectButtonState state;
    state.serviceStatus = status;
    // The optional is tested before it is read. Reasserting can be ready too, yet its mode stays
    // transition and its title stays connecting.
    state.coreReady = (status == TunnelStatus::connected || status == TunnelStatus::reasserting) && applied
        && applied->state == coreReadyState;
    state.profileReady = lifecycle.profileReady;
    const Button pressed = buttonFor(status, state.coreReady, lifecycle, strings);
    state.buttonMode = pressed.mode;
    state.buttonLabel = pressed.label;
    state.buttonEnabled = pressed.enabled;
    state.statusTitle = titleFor(status, state.coreReady, strings);
    // Independent of the tunnel status, so a reason can be present even while connected.
    if (!lifecycle.profileReady) {
        state.blockReason = lifecycle.statusText(strings);
    }
    return state;
}

} // namespace kelvra
