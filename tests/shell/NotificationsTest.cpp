// Desktop notifications against a Notifications service of our own on a private bus: what
// is sent, and what each action does with the URL kept in this process.

#include "MacLibrary/DesktopNotifications.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Stands in for the desktop's service and records what arrives. Qt exports the slots and signals
// under the interface named in the class info, so their names and parameter types are the wire
// format: change one and the client's calls or signal matches no longer fit.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    // The plain set has no body-markup, so a body must arrive unescaped until a test adds that
    // capability.
    QStringList capabilities { QStringLiteral("actions"), QStringLiteral("body") };
    uint nextID = 40;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList& actions,
        const QVariantMap& hints, int)
    {
        calls.append({ summary, body, actions, hints });
        // Raised before it is returned, so the first notification gets 41. No id is 0, which
        // post() keeps for a failure.
        return ++nextID;
    }
    // Reads the field at each call, so a capability added during a test is seen by a client that
    // asks afterwards.
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

// A D-Bus daemon of this test alone, so the well-known name never meets another test's.
class PrivateBus {
public:
    // Starts the daemon and reads its address from the first line of its standard output. If the
    // start or the line takes longer than five seconds, the address stays empty and isValid()
    // answers false.
    PrivateBus()
    {
        // Without a fork the daemon remains this object's own child process, which the destructor
        // can then kill.
        m_daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                        QStringLiteral("--print-address=1") });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Left open, these names would give
        // the next test a connection to a daemon that is gone; they must match the names used in
        // SetUp.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.kill();
        // Waits for the end of the daemon, because a QProcess should not be destroyed while its
        // process runs.
        m_daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }
    bool isValid() const { return !m_address.isEmpty(); }

private:
    QProcess m_daemon;
    QString m_address;
};

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("service"));
        ASSERT_TRUE(service.isConnected());
        // The object is registered before the name, so whoever finds the name can be answered at
        // once. Exporting the signals is what carries an emit of the fake over the bus.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        DesktopNotifications::Environment environment;
        // A second connection of its own, so calls and signals really pass through the daemon as
        // between two programs.
        environment.bus = bus.connect(QStringLiteral("client"));
        // Records the address and reports success, so no browser is started.
        environment.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        environment.fallback = [this](const QString& title, const QString& body) { fallback.append(title + QLatin1Char('|') + body); };
        notifications = std::make_unique<DesktopNotifications>(std::move(environment));
        // The clipboard outlives a test, and text left by an earlier one would spoil the checks
        // for an empty clipboard.
        QGuiApplication::clipboard()->clear();
    }

    // Posts with the category that offers the URL actions. A missing id fails the expectation but
    // gives 0, so the test can still run to its end.
    uint post(const QVariantMap& userInfo)
    {
        const auto id = test::await(notifications->post(QStringLiteral("Profile updated"), QStringLiteral("Open it"),
            DesktopNotifications::categoryOpenURL, userInfo));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    void invoke(uint id, const QString& action)
    {
        Q_EMIT fake.ActionInvoked(id, action);
        // The signal crosses the bus: wait for its effect or for a quiet moment.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // Declared first and therefore destroyed last: the connections and the notifications above it
    // are gone before the daemon is killed.
    PrivateBus bus;
    // The type has no default constructor, so this placeholder stands here until SetUp assigns the
    // real connection.
    QDBusConnection service { QString() };
    FakeNotifications fake;
    std::unique_ptr<DesktopNotifications> notifications;
    QList<QUrl> opened;
    QStringList fallback;
};

TEST_F(NotificationsTest, TheNotificationOffersTheActionsAndMakesNoSound)
{
    post({ { QStringLiteral("OPEN_URL"), QStringLiteral("https://example.com/a") } });
    ASSERT_EQ(fake.calls.size(), 1);
    const FakeNotifications::Call& call = fake.calls.first();
    EXPECT_EQ(call.summary, QStringLiteral("Profile updated"));
    // The list goes in pairs of key and label, so six texts make three actions. The key default is
    // the click on the notification itself.
    EXPECT_EQ(call.actions,
        (QStringList { QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("COPY_URL"), QStringLiteral("Copy URL"),
            QStringLiteral("OPEN_URL"), QStringLiteral("Open") }));
    EXPECT_TRUE(call.hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.holvrenta.kelvra"));
    // The URL stays in this process.
    EXPECT_FALSE(call.body.contains(QLatin1String("example.com")));
    EXPECT_TRUE(fallback.isEmpty());
}

TEST_F(NotificationsTest, CopyFillsTheClipboardAndOpenAndTheBodyOpenTheURL)
{
    const QString url = QStringLiteral("https://example.com/profile?id=7");
    const uint id = post({ { QStringLiteral("OPEN_URL"), url } });
    invoke(id, QStringLiteral("COPY_URL"));
    EXPECT_TRUE(test::waitUntil([&] { return clipboardText() == url; }));
    EXPECT_TRUE(opened.isEmpty());
    invoke(id, QStringLiteral("OPEN_URL"));
    invoke(id, QStringLiteral("default"));
    EXPECT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    // Two equal entries, one from the button and one from the click on the body, while the copy
    // before them opened nothing.
    EXPECT_EQ(opened, (QList<QUrl> { QUrl(url), QUrl(url) }));

    // Once the service closed it, the notification's actions are forgotten.
    Q_EMIT fake.NotificationClosed(id, 2);
    // The condition cannot come true, so this waits the full 200 milliseconds and lets the close
    // arrive before the next action is sent.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    invoke(id, QStringLiteral("OPEN_URL"));
    // Still the two from before: an action for a closed id has no URL left to open.
    EXPECT_EQ(opened.size(), 2);
}

// A URL is opened if its value is text and a web address with a host. The first three cases fail
// on the key or the type, the last three on the address itself.
TEST_F(NotificationsTest, MissingKeyNonTextValueAndNonWebAddressesDoNothing)
{
    struct Case {
        const char* name;
        QVariantMap userInfo;
    };
    const QList<Case> cases = {
        { "no key", { { QStringLiteral("URL"), QStringLiteral("https://example.com") } } },
        { "a number", { { QStringLiteral("OPEN_URL"), 42 } } },
        { "a list", { { QStringLiteral("OPEN_URL"), QStringList { QStringLiteral("https://example.com") } } } },
        { "a file", { { QStringLiteral("OPEN_URL"), QStringLiteral("file:///etc/passwd") } } },
        { "script", { { QStringLiteral("OPEN_URL"), QStringLiteral("javascript:alert(1)") } } },
        { "no host", { { QStringLiteral("OPEN_URL"), QStringLiteral("https://") } } },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const uint id = post(entry.userInfo);
        invoke(id, QStringLiteral("OPEN_URL"));
        invoke(id, QStringLiteral("default"));
        // The list is not cleared between cases, so one wrong opening also fails the cases after
        // it.
        EXPECT_TRUE(opened.isEmpty());
        // A missing key gives an invalid value, whose type is not text either, so it is covered
        // here. For the text cases the test leaves open what a copy does.
        if (entry.userInfo.value(QStringLiteral("OPEN_URL")).typeId() != QMetaType::QString) {
            invoke(id, QStringLiteral("COPY_URL"));
            EXPECT_TRUE(clipboardText().isEmpty());
        }
    }
}

TEST_F(NotificationsTest, BodyIsEscapedOnlyForAServiceThatReadsMarkup)
{
    const QString body = QStringLiteral("<a href=\"https://evil.example\">Tap</a> & more");
    // Posted without a category or user info, which is why no actions are expected below.
    test::await(notifications->post(QStringLiteral("Plain"), body));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls.last().body, body);
    EXPECT_TRUE(fake.calls.last().actions.isEmpty());

    fake.capabilities.append(QStringLiteral("body-markup"));
    DesktopNotifications::Environment environment;
    // The name is already in use, so Qt hands back the open client connection and does not make
    // another.
    environment.bus = bus.connect(QStringLiteral("client"));
    DesktopNotifications markup(std::move(environment));
    test::await(markup.post(QStringLiteral("Markup"), body));
    // The angle brackets, quotes and the ampersand arrive as entities, so a service that reads
    // markup shows them as text and makes no link of them.
    EXPECT_EQ(fake.calls.last().body, body.toHtmlEscaped());
}

TEST_F(NotificationsTest, WithoutAServiceTheFallbackGetsTheMessage)
{
    // Gives up the name alone; the daemon and both connections stay up. The post then fails for
    // want of an owner of the name, not for want of a bus.
    ASSERT_TRUE(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    const auto id = test::await(notifications->post(QStringLiteral("Title"), QStringLiteral("Body")));
    EXPECT_FALSE(id.has_value());
    // One entry with title and body joined by the bar shows that the fallback ran once with both
    // texts.
    EXPECT_EQ(fallback, QStringList { QStringLiteral("Title|Body") });
}

} // namespace
} // namespace kelvra::test

#include "NotificationsTest.moc"
