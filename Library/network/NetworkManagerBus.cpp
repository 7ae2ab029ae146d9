/*
 * Chooses the bus from the environment, connects to it and asks its daemon whether NetworkManager
 * is present; answers() relies on connection(), which relies on name().
 */
#include "Library/network/NetworkManagerBus.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusReply>

#include <QCoroDBusPendingCall>

namespace kelvra::NetworkManagerBus {

QString name()
{
    // Unset, empty and blank values all select the system bus.
    const QString configured = qEnvironmentVariable("KELVRA_NETWORKMANAGER_BUS").trimmed();
    return configured.isEmpty() ? QStringLiteral("system") : configured;
}

QDBusConnection connection()
{
    const QString bus = name();
    if (bus == QLatin1String("system")) {
        return QDBusConnection::systemBus();
    }
    if (bus == QLatin1String("session")) {
        return QDBusConnection::sessionBus();
    }
    // One connection per address for the whole process; Qt keeps it by this name.
    return QDBusConnection::connectToBus(bus, QStringLiteral("kelvra-networkmanager"));
}

QCoro::Task<bool> answers()
{
    QDBusConnection bus = connection();
    if (!bus.isConnected()) {
        co_return false;
    }
    // The question goes to the bus daemon, not to NetworkManager, so asking does not start the
    // service.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << service;
    // Waits without blocking the thread; an error or the 1000 ms time-out comes back as an error
    // message, which gives false below.
    const QDBusMessage reply = co_await bus.asyncCall(call, 1000);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

} // namespace kelvra::NetworkManagerBus
