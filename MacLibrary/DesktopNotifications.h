#pragma once
// The application's desktop notifications over the freedesktop Notifications service on
// the session bus. A notification of the one category, "OPEN_URL", carries a URL in its
// user information under "OPEN_URL" and offers the actions "Copy URL" and "Open" besides
// clicking its body (the service's "default" action). Notifications make no sound.
//
// The user information stays in this process (an id → values map), never on the bus; the
// service only reports which action of which notification was chosen. "Copy URL" puts the
// text on the clipboard; "Open" and the body open it in the browser, and only http and
// https addresses are opened (anything else is logged and dropped). A value that is
// missing or not text does nothing. Without a Notifications service the message goes to
// the fallback (the tray item's message), else to the log.

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kelvra {

class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    static inline const QString categoryOpenURL = QStringLiteral("OPEN_URL");
    static inline const QString userInfoURLKey = QStringLiteral("OPEN_URL");
    static inline const QString actionCopyURL = QStringLiteral("COPY_URL");
    static inline const QString actionOpenURL = QStringLiteral("OPEN_URL");
    static inline const QString actionDefault = QStringLiteral("default");

    struct Environment {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Opens a web address; empty: the desktop's browser.
        std::function<bool(const QUrl&)> openURL;
        // Where a message goes without a Notifications service; empty: the log.
        std::function<void(const QString& title, const QString& body)> fallback;
    };

    explicit DesktopNotifications(Environment environment, QObject* parent = nullptr);

    // Posts a notification; with `category` "OPEN_URL" it offers the URL actions. Returns
    // the service's id, or none when it went to the fallback. Waits at most kCallTimeout.
    QCoro::Task<std::optional<uint>> post(QString title, QString body, QString category = {}, QVariantMap userInfo = {});

    static constexpr int kCallTimeoutMs = 5000;

    // What choosing `action` on a notification with `userInfo` does.
    void handleResponse(const QString& action, const QVariantMap& userInfo);

    void setFallback(std::function<void(const QString&, const QString&)> fallback);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QCoro::Task<bool> serverReadsMarkup();

    Environment m_environment;
    std::optional<bool> m_bodyMarkup;
    QHash<uint, QVariantMap> m_userInfo;
};

} // namespace kelvra
