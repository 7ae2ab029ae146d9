/*
 * Holds the published tunnel values and announces their changes. Each setter compares, stores and
 * only then emits, so a directly connected slot that calls the getter sees the new value, and
 * setting an equal value emits nothing.
 */
#include "Library/tunnel/TunnelControl.h"

#include "Library/core/SharedInstance.h"

namespace kelvra {

TunnelControl& TunnelControl::shared() { return SharedInstance<TunnelControl>::get("TunnelControl"); }

void TunnelControl::setHasProfile(bool value)
{
    if (m_hasProfile != value) {
        m_hasProfile = value;
        Q_EMIT hasProfileChanged();
    }
}

void TunnelControl::setStatus(TunnelStatus value)
{
    if (m_status != value) {
        m_status = value;
        // This signal carries its new value; the others carry none, so their receivers read the
        // getter.
        Q_EMIT statusChanged(value);
    }
}

void TunnelControl::setConnectedDate(std::optional<QDateTime> value)
{
    // Two empty optionals are equal, so clearing a date that is already unset stays silent.
    if (m_connectedDate != value) {
        m_connectedDate = std::move(value);
        Q_EMIT connectedDateChanged();
    }
}

void TunnelControl::setOnDemandActive(bool value)
{
    if (m_onDemandActive != value) {
        m_onDemandActive = value;
        Q_EMIT onDemandActiveChanged();
    }
}

void TunnelControl::setBusy(bool value)
{
    if (m_busy != value) {
        m_busy = value;
        Q_EMIT isBusyChanged();
    }
}

void TunnelControl::setDesiredRunning(bool value)
{
    if (m_desiredRunning != value) {
        m_desiredRunning = value;
        Q_EMIT desiredRunningChanged();
    }
}

void TunnelControl::setGeneration(quint64 value)
{
    if (m_generation != value) {
        m_generation = value;
        Q_EMIT generationChanged();
    }
}

} // namespace kelvra
