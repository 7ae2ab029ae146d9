#pragma once
// What a press of the home screen's connect button does.

#include <QObject>
#include <QString>

namespace kelvra {

namespace KelvraConnectButtonModeType {
Q_NAMESPACE

enum class KelvraConnectButtonMode {
    // Start the tunnel.
    connect,
    // Stop the tunnel.
    disconnect,
    // Nothing can start yet; a press says why.
    disabled,
    // The tunnel is changing state; a press cancels or stops it.
    transition,
};
Q_ENUM_NS(KelvraConnectButtonMode)

} // namespace KelvraConnectButtonModeType

using KelvraConnectButtonModeType::KelvraConnectButtonMode;

// The mode's name in journal lines ("connect", "disconnect", "disabled", "transition").
QString journalName(KelvraConnectButtonMode mode);

} // namespace kelvra
