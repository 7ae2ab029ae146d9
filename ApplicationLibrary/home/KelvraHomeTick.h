#pragma once
// The home's one-second tick while it shows: the time, the tunnel state kelvra-system
// applied, and the data-plane monitor fed with whether the tunnel runs and how the selected
// region measured. Main thread.

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

namespace kelvra {

class KelvraHomeTick : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraAppliedTunnel> appliedTunnel READ appliedTunnel NOTIFY appliedTunnelChanged)

public:
    // Ticks every `environment.limits.tick` once started.
    explicit KelvraHomeTick(const KelvraHomeEnvironment& environment, QObject* parent = nullptr);

    const QDateTime& now() const { return m_now; }
    const std::optional<KelvraAppliedTunnel>& appliedTunnel() const { return m_appliedTunnel; }

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    // One tick at `date`.
    void onTimerTick(const QDateTime& date);

Q_SIGNALS:
    void nowChanged();
    void appliedTunnelChanged();

private:
    const KelvraHomeEnvironment& m_environment;
    QTimer m_timer;
    QDateTime m_now;
    std::optional<KelvraAppliedTunnel> m_appliedTunnel;
};

} // namespace kelvra
