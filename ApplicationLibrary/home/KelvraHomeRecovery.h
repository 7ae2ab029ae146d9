#pragma once
// The data-plane banner's "disconnect and refresh": stop the tunnel that carries no traffic
// and load the regions anew, so the user can connect again with fresh server profiles. It
// never reconnects by itself; while it runs it is busy and further presses are ignored.
// Main thread.

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"

#include <QCoroTask>
#include <QObject>

namespace kelvra {

class KelvraHomeConnectFlow;

class KelvraHomeRecovery : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recoveryBusy READ recoveryBusy NOTIFY recoveryBusyChanged)

public:
    // The stop goes through `connect`, whose error line shows a failed one.
    KelvraHomeRecovery(const KelvraHomeEnvironment& environment, KelvraHomeConnectFlow& connect, QObject* parent = nullptr);

    bool recoveryBusy() const { return m_recoveryBusy; }
    QCoro::Task<void> disconnectAndRefresh();

Q_SIGNALS:
    void recoveryBusyChanged();

private:
    void setRecoveryBusy(bool busy);

    const KelvraHomeEnvironment& m_environment;
    KelvraHomeConnectFlow& m_connect;
    bool m_recoveryBusy = false;
};

} // namespace kelvra
