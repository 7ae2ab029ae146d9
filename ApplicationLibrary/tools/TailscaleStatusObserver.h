#pragma once
// Keeps the tools page's Tailscale status subscription running while the engine the window
// shows can answer: a controlled remote server always, this device while its tunnel is
// connected or reasserting. Leaving the page ends nothing; another remote server closes the
// stream and opens it again for the new engine. Main thread.

#include "Library/tunnel/TunnelStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class TailscaleStatusViewModel;

class TailscaleStatusObserver : public QObject {
    Q_OBJECT

public:
    // The remote server controlled now (its identity), none for this device.
    using ControlledServer = std::function<std::optional<QString>()>;
    using LocalStatus = std::function<TunnelStatus()>;

    TailscaleStatusObserver(TailscaleStatusViewModel* model, ControlledServer remoteServer, LocalStatus localStatus, QObject* parent = nullptr);

    static bool isActive(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

    // The page came on screen.
    void appeared();
    void remoteServerChanged();
    void localStatusChanged();

private:
    QPointer<TailscaleStatusViewModel> m_model;
    ControlledServer m_remoteServer;
    LocalStatus m_localStatus;
    std::optional<QString> m_lastRemote;
};

} // namespace kelvra
