/*
 * Opens and closes the model's status stream as the controlled server or the local tunnel changes.
 * The last seen remote server is kept, so a repeated notification leaves the stream alone, and the
 * local status counts only while no remote server is controlled.
 */
#include "ApplicationLibrary/tools/TailscaleStatusObserver.h"

#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"

namespace kelvra {

TailscaleStatusObserver::TailscaleStatusObserver(TailscaleStatusViewModel* model, ControlledServer remoteServer, LocalStatus localStatus, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_remoteServer(std::move(remoteServer))
    , m_localStatus(std::move(localStatus))
{
    m_lastRemote = m_remoteServer ? m_remoteServer() : std::nullopt;
}

void TailscaleStatusObserver::appeared()
{
    m_lastRemote = m_remoteServer ? m_remoteServer() : std::nullopt;
    if (m_model && (m_lastRemote || isActive(m_localStatus()))) {
        m_model->subscribe();
    }
}

void TailscaleStatusObserver::remoteServerChanged()
{
    const std::optional<QString> current = m_remoteServer ? m_remoteServer() : std::nullopt;
    if (current == m_lastRemote || !m_model) {
        return;
    }
    m_lastRemote = current;
    // The stream belongs to the engine it was opened on.
    m_model->close();
    // Going from a remote server to this device with its tunnel connected closes the stream and
    // opens it again; with the tunnel down it stays closed.
    if (current || isActive(m_localStatus())) {
        m_model->subscribe();
    }
}

void TailscaleStatusObserver::localStatusChanged()
{
    if (m_lastRemote || !m_model) {
        return;
    }
    if (isActive(m_localStatus())) {
        m_model->subscribe();
    } else {
        m_model->close();
    }
}

} // namespace kelvra
