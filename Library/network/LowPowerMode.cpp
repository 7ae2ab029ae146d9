/*
 * Reads one D-Bus property with a blocking call and compares it with a fixed word; a failure
 * counts as off.
 */
#include "Library/network/LowPowerMode.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kelvra::LowPowerMode {

bool isEnabled()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("net.hadess.PowerProfiles"),
        QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("net.hadess.PowerProfiles") << QStringLiteral("ActiveProfile");
    const QDBusMessage answer = bus.call(call, QDBus::Block, 500);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return false;
    }
    // Properties.Get returns its value inside a variant, hence the QDBusVariant step before the
    // text is compared; "balanced", for example, gives false.
    return answer.arguments().first().value<QDBusVariant>().variant().toString() == QLatin1String("power-saver");
}

} // namespace kelvra::LowPowerMode
