#pragma once
// Where NetworkManager is reached: the system bus, where the real service lives, unless the
// setting KELVRA_NETWORKMANAGER_BUS names "session" or the address of another bus (tests run
// a stand-in on a bus of their own).

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

namespace kelvra::NetworkManagerBus {

inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");

// The connection to that bus (check isConnected()). Main thread.
QDBusConnection connection();
// The bus for log lines: "system", "session" or the address.
QString name();
// Whether the service has an owner on the bus now; false without a bus, or after a second
// without an answer.
QCoro::Task<bool> answers();

} // namespace kelvra::NetworkManagerBus
