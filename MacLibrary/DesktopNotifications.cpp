/*
 * Posts desktop notifications to the org.freedesktop.Notifications service over D-Bus and acts on
 * the user's response. Posting first learns whether the service reads markup, then sends the
 * notification and, for the open-URL category, stores the caller's data under the id that comes
 * back. A later action signal finds the data by that id, and the closed signal drops it. Without a
 * usable reply the text goes to the fallback or the log. The coroutines suspend during D-Bus
 * calls, so they check that the object still exists before touching its members again.
 */
#include "MacLibrary/DesktopNotifications.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/SystemLog.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <QCoroSignal>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace kelvra {
namespace {

const SystemLog kDesktopNotificationsLog("DesktopNotifications");

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kApplicationID = QStringLiteral("com.holvrenta.kelvra");

// Answers with the reply or the error (a time-out among them), never throws.
QCoro::Task<QDBusMessage> dbusCall(QDBusConnection bus, QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, DesktopNotifications::kCallTimeoutMs));
    // A call that has already failed, as on a bus that is not connected, has its reply at hand and
    // needs no wait.
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return watcher.reply();
}

} // namespace

DesktopNotifications::DesktopNotifications(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // These slots are found by name and signature at run time, so renaming one or changing its
    // parameters still compiles but stops the signal from arriving.
    m_environment.bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_environment.bus.connect(
        kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifications::setFallback(std::function<void(const QString&, const QString&)> fallback)
{
    m_environment.fallback = std::move(fallback);
}

QCoro::Task<bool> DesktopNotifications::serverReadsMarkup()
{
    // Only a proper reply is remembered. After an error or an empty reply the answer is false for
    // this call, and the next post asks again.
    if (!m_bodyMarkup) {
        QPointer<DesktopNotifications> self(this);
        const QDBusMessage reply = co_await dbusCall(
            m_environment.bus, QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
        // The object may have been destroyed during the wait, and the cached answer with it.
        if (!self) {
            co_return false;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            co_return false;
        }
        m_bodyMarkup = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    }
    co_return *m_bodyMarkup;
}

QCoro::Task<std::optional<uint>> DesktopNotifications::post(QString title, QString body, QString category, QVariantMap userInfo)
{
    QPointer<DesktopNotifications> self(this);
    QStringList actions;
    // The service takes actions as a flat list of identifier and label in turn, so these six
    // strings make three actions. Other categories send an empty list.
    if (category == categoryOpenURL) {
        // The service runs the default action when the body is clicked; its label is
        // shown only by services that draw it as a button.
        actions << actionDefault << KelvraBundleWords::standard(QStringLiteral("Open")) << actionCopyURL
                << KelvraBundleWords::standard(QStringLiteral("Copy URL")) << actionOpenURL
                << KelvraBundleWords::standard(QStringLiteral("Open"));
    }
    // A service that reads markup in the body gets it escaped, so outside text never turns
    // into links or formatting.
    const bool markup = co_await serverReadsMarkup();
    if (!self) {
        co_return std::nullopt;
    }
    const QVariantMap hints { { QStringLiteral("desktop-entry"), kApplicationID }, { QStringLiteral("suppress-sound"), true } };
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order and D-Bus types of the arguments are fixed by the Notify method, hence the
    // explicit casts. The 0 means that no earlier notification is replaced, and -1 leaves the
    // display time to the service.
    call << QStringLiteral("Kelvra") << uint(0) << kApplicationID << title << (markup ? body.toHtmlEscaped() : body) << actions
         << hints << int(-1);
    const QDBusMessage reply = co_await dbusCall(m_environment.bus, call);
    if (!self) {
        co_return std::nullopt;
    }
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const uint id = reply.arguments().first().toUInt();
        // Only this category offers actions, so data is kept for no other.
        if (category == categoryOpenURL) {
            m_userInfo.insert(id, userInfo);
        }
        co_return id;
    }
    // An error, a time-out or an empty reply ends here. The fallback gets the body unescaped, and
    // the caller gets no id even if the fallback showed the text.
    kDesktopNotificationsLog.info(QStringLiteral("no notification service (%1); using the fallback").arg(reply.errorMessage()));
    if (m_environment.fallback) {
        m_environment.fallback(title, body);
    } else {
        kDesktopNotificationsLog.info(QStringLiteral("notification: %1: %2").arg(title, body));
    }
    co_return std::nullopt;
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    const auto found = m_userInfo.constFind(id);
    // Ids without stored data, such as those of notifications posted without actions, are ignored.
    if (found == m_userInfo.constEnd()) {
        return;
    }
    handleResponse(action, *found);
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    m_userInfo.remove(id);
}

void DesktopNotifications::handleResponse(const QString& action, const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(userInfoURLKey);
    // A missing address gives an invalid variant, which is also not a string, so nothing happens.
    if (value.typeId() != QMetaType::QString) {
        return;
    }
    const QString text = value.toString();
    if (action == actionCopyURL) {
        auto* data = new QMimeData();
        data->setText(text);
        const QUrl url(text, QUrl::StrictMode);
        // Text without a scheme, such as example, is still copied, but only as plain text.
        if (url.isValid() && !url.scheme().isEmpty()) {
            data->setUrls({ url });
        }
        // The clipboard takes ownership of the data, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        return;
    }
    // Every action other than copying leads here, so a click on the body and the Open button do
    // the same.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Stricter than copying: a mailto: or file: address, or one without a host, is logged and not
    // opened.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        kDesktopNotificationsLog.warning(QStringLiteral("not opening a notification address that is not a web address: %1").arg(text));
        return;
    }
    // When set, this function takes the place of the desktop's own URL handler.
    if (m_environment.openURL) {
        m_environment.openURL(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

} // namespace kelvra
