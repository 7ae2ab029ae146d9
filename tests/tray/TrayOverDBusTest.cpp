// The tray item as a desktop's tray sees it: a minimal StatusNotifierWatcher on the test
// session bus takes the item's registration, and the menu is read back through the item's
// exported DBusMenu (com.canonical.dbusmenu GetLayout) and opened and clicked through it.
//
// The offscreen platform has no D-Bus tray, so the test runs itself again under Xvfb with the
// xcb platform; this process holds the watcher meanwhile. The run under Xvfb finds the
// symbolic icon in an icon theme of its own, as an installed program does.

#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/tray/TrayFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QIcon>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

namespace kelvra::test {
namespace {

constexpr auto kUnderXvfb = "KELVRA_TEST_TRAY_UNDER_XVFB";
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Just enough of a tray host for Qt to choose its D-Bus tray: a host is registered, and
// items register with it.
class MinimalStatusNotifierWatcher : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>
)");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == kWatcherService && message.member() == QLatin1String("RegisterStatusNotifierItem") && !arguments.isEmpty()) {
            // An item names its service, or only its object path on the caller's connection.
            QString service = arguments.first().toString();
            if (service.startsWith(QLatin1Char('/'))) {
                service = message.service();
            }
            {
                QMutexLocker lock(&m_mutex);
                m_items.append(service);
            }
            connection.send(message.createReply());
            QDBusMessage registered = QDBusMessage::createSignal(kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemRegistered"));
            registered << service;
            connection.send(registered);
            return true;
        }
        if (message.interface() == kWatcherService && message.member() == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == kProperties && message.member() == QLatin1String("Get") && arguments.size() == 2) {
            const QVariantMap all = properties();
            const QString name = arguments.at(1).toString();
            if (!all.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) {
            connection.send(message.createReply(QStringLiteral("<node>") + introspect(message.path()) + QStringLiteral("</node>")));
            return true;
        }
        if (message.interface() == kProperties && message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(properties()));
            return true;
        }
        return false;
    }

private:
    QVariantMap properties() const
    {
        QMutexLocker lock(&m_mutex);
        return { { QStringLiteral("RegisteredStatusNotifierItems"), m_items }, { QStringLiteral("IsStatusNotifierHostRegistered"), true },
            { QStringLiteral("ProtocolVersion"), 0 } };
    }

    mutable QMutex m_mutex;
    QStringList m_items;
};

// One entry of a DBusMenu layout.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }

    // "label [flags]", or "-" for a separator, so a whole level compares as a list of lines.
    QString line() const
    {
        if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            return QStringLiteral("-");
        }
        QStringList flags;
        // A hidden item is sent as disabled too; the tray shows neither.
        if (!properties.value(QStringLiteral("visible"), true).toBool()) {
            flags << QStringLiteral("hidden");
        } else if (!properties.value(QStringLiteral("enabled"), true).toBool()) {
            flags << QStringLiteral("disabled");
        }
        if (properties.contains(QStringLiteral("toggle-type"))) {
            flags << (properties.value(QStringLiteral("toggle-state")).toInt() == 1 ? QStringLiteral("on") : QStringLiteral("off"));
        }
        if (properties.contains(QStringLiteral("icon-data"))) {
            flags << QStringLiteral("mark");
        }
        if (properties.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu")) {
            flags << QStringLiteral("submenu");
        }
        return flags.isEmpty() ? label() : label() + QStringLiteral(" [") + flags.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    QStringList lines() const
    {
        QStringList all;
        for (const MenuNode& child : children) {
            all << child.line();
        }
        return all;
    }

    // The child with that label (its submenu is in its children).
    const MenuNode* child(const QString& label) const
    {
        for (const MenuNode& node : children) {
            if (node.label() == label) {
                return &node;
            }
        }
        return nullptr;
    }
};

MenuNode readMenuNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.append(readMenuNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// A call answered by this same process (the tray's objects live on this thread), so it waits
// with the event loop running.
QDBusMessage callAndWait(const QDBusMessage& call)
{
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 10000);
    waitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(15));
    return pending.reply();
}

class TrayOverDBusTest : public TrayFixture {
protected:
    bool usesSystemTray() const override { return underXvfb(); }
    static bool underXvfb() { return qEnvironmentVariableIsSet(kUnderXvfb); }

    // The item of this process among those registered with the watcher.
    QString registeredItem() const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, QStringLiteral("Get"));
        get << kWatcherService << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const QStringList items = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toStringList();
        for (const QString& item : items) {
            if (QDBusConnection::sessionBus().interface()->servicePid(item).value() == uint(QCoreApplication::applicationPid())) {
                return item;
            }
        }
        return {};
    }

    // A property of the item, as the tray reads it.
    QVariant itemProperty(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"), kProperties, QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = callAndWait(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << name.toStdString() << ": " << reply.errorMessage().toStdString();
            return {};
        }
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    MenuNode layout()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = callAndWait(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            ADD_FAILURE() << "GetLayout: " << reply.errorMessage().toStdString();
            return {};
        }
        return readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
    }

    // What a tray host sends as the user opens the menu: first the question whether it
    // needs an update, then the event.
    void openMenu()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("AboutToShow"));
        call << 0;
        const QDBusMessage reply = callAndWait(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << "AboutToShow: " << reply.errorMessage().toStdString();
        sendEvent(0, QStringLiteral("opened"));
    }

    // What a tray host sends when the user opens, closes or clicks.
    void sendEvent(int id, const QString& event)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        call << id << event << QVariant::fromValue(QDBusVariant(QString())) << 0u;
        const QDBusMessage reply = callAndWait(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << event.toStdString() << ": " << reply.errorMessage().toStdString();
    }

    // Runs this test again under Xvfb with the xcb platform while this process is the watcher.
    void runUnderXvfb()
    {
        if (!VirtualDisplay::available()) {
            GTEST_SKIP() << "Xvfb is not installed; the D-Bus tray needs the xcb platform on an X display";
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus (run it inside scripts/with-test-session)";
        }
        if (bus.interface()->isServiceRegistered(kWatcherService)) {
            GTEST_SKIP() << "a tray host already runs on this session bus (run it inside scripts/with-test-session)";
        }
        MinimalStatusNotifierWatcher watcher;
        ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
        ASSERT_TRUE(bus.registerService(kWatcherService)) << bus.lastError().message().toStdString();
        VirtualDisplay screen;
        ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kUnderXvfb), QStringLiteral("1"));
        environment.insert(QStringLiteral("DISPLAY"), screen.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QString output;
        QObject::connect(&child, &QProcess::readyRead, [&] { output += QString::fromUtf8(child.readAll()); });
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name())) });
        ASSERT_TRUE(child.waitForStarted(5000));
        const bool ended = waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(90));
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        output += QString::fromUtf8(child.readAll());
        bus.unregisterService(kWatcherService);
        bus.unregisterObject(kWatcherPath);
        ASSERT_TRUE(ended) << "the run under Xvfb did not end:\n" << output.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    }

    QString item;
    QString menuPath;
};

TEST_F(TrayOverDBusTest, ItemRegistersWithTheWatcherAndItsMenuTravelsOverDBusMenu)
{
    if (!underXvfb()) {
        runUnderXvfb();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The symbolic icon installed in the hicolor theme of this run's own data folder.
    QTemporaryDir data;
    const QString theme = data.filePath(QStringLiteral("icons/hicolor"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/symbolic/apps")));
    {
        QFile index(theme + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    }
    ASSERT_TRUE(QFile::copy(sourceTreePath(QStringLiteral("app/data/com.holvrenta.kelvra-symbolic.svg")),
        theme + QStringLiteral("/symbolic/apps/com.holvrenta.kelvra-symbolic.svg")));
    QIcon::setThemeSearchPaths({ data.filePath(QStringLiteral("icons")) });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    Profile home;
    home.name = QStringLiteral("Home");
    Profile travel;
    travel.name = QStringLiteral("Travel");
    home = await(ProfileManager::create(home));
    travel = await(ProfileManager::create(travel));
    SharedPreferences::selectedProfileID.set(9999);

    controller->show();
    ASSERT_NE(controller->trayIcon(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !(item = registeredItem()).isEmpty(); }, std::chrono::seconds(20)))
        << "the item never registered with the watcher";
    EXPECT_TRUE(controller->isVisible());

    QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"), kProperties, QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = callAndWait(get);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    menuPath = qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(reply.arguments().first()).variant()).path();
    ASSERT_FALSE(menuPath.isEmpty());

    // The tray gets the symbolic icon's name, to draw it in the panel's own colour, and the
    // drawn icon at the usual sizes for when it cannot find it.
    EXPECT_EQ(itemProperty(QStringLiteral("IconName")).toString(), QStringLiteral("com.holvrenta.kelvra-symbolic"));
    QList<QSize> sizes;
    const QDBusArgument pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> bytes;
        pixmaps.endStructure();
        sizes.append(QSize(width, height));
    }
    pixmaps.endArray();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(22, 22))) << sizes.size();

    // The region line is current before the menu is opened: a tray lays out what it gets.
    selectRegion(KelvraRegionItem { .countryName = QStringLiteral("Netherlands"), .flagEmoji = QStringLiteral("🇳🇱") });
    EXPECT_EQ(layout().lines().value(4), QStringLiteral("🇳🇱 Netherlands [disabled]"));
    selectRegion(std::nullopt);

    // Opened by the tray while disconnected: the header, hidden "Group" and "Profile", the
    // region line, the ways to the window and out.
    openMenu();
    ASSERT_TRUE(waitUntil([&] { return controller->isHighlighted(); })) << "opening over DBusMenu reaches the controller";
    MenuNode root;
    ASSERT_TRUE(waitUntil([&] {
        root = layout();
        // The switch row reads "…" until the tunnel's status has been read once.
        return root.child(QStringLiteral("Profile")) && root.child(QStringLiteral("Profile"))->children.size() == 2
            && root.child(QStringLiteral("Connect"));
    })) << root.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(root.lines(), (QStringList { QStringLiteral("Kelvra [disabled]"), QStringLiteral("Connect [off]"), QStringLiteral("Group [hidden,submenu]"),
                                QStringLiteral("Profile [hidden,submenu]"), QStringLiteral("Region not selected [disabled]"), QStringLiteral("Regions…"),
                                QStringLiteral("-"), QStringLiteral("Open"), QStringLiteral("Quit") }));
    // A stored profile id that matches none: the first one is checked (and stored).
    EXPECT_EQ(root.child(QStringLiteral("Profile"))->lines(), (QStringList { QStringLiteral("Home [on]"), QStringLiteral("Travel [off]") }));
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), *home.id);
    sendEvent(0, QStringLiteral("closed"));
    ASSERT_TRUE(waitUntil([&] { return !controller->isHighlighted(); }));

    // Connected before the engine sent its groups: no "Group" with an empty submenu.
    region = KelvraRegionItem { .countryName = QStringLiteral("Germany"), .flagEmoji = QStringLiteral("🇩🇪") };
    tunnel(TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] {
        root = layout();
        return root.lines().value(1) == QStringLiteral("Connect [on]");
    })) << root.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(root.lines().value(2), QStringLiteral("Group [hidden,submenu]"));

    // With the engine's groups: the switch on, the groups with their checks and delay marks,
    // and a running test marked and disabled.
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("de"), { { QStringLiteral("de"), 120 }, { QStringLiteral("nl"), 0 } }),
        group(QStringLiteral("auto"), QStringLiteral("nl"), { { QStringLiteral("nl"), 95 } }, false) });
    ASSERT_TRUE(waitUntil([&] { return groupsMenu()->actions().size() == 4; }));
    openMenu();
    ASSERT_TRUE(waitUntil([&] {
        root = layout();
        return root.lines().value(4) == QStringLiteral("🇩🇪 Germany [disabled]");
    })) << root.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(root.lines().mid(0, 4), (QStringList { QStringLiteral("Kelvra [disabled]"), QStringLiteral("Connect [on]"),
                                          QStringLiteral("Group [submenu]"), QStringLiteral("Profile [hidden,submenu]") }));
    const MenuNode* groups = root.child(QStringLiteral("Group"));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->lines(),
        (QStringList { QStringLiteral("URLTest"), QStringLiteral("Close All Connections"), QStringLiteral("-"), QStringLiteral("proxy [submenu]") }));
    const MenuNode* proxy = groups->child(QStringLiteral("proxy"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->lines(),
        (QStringList { QStringLiteral("URLTest"), QStringLiteral("-"), QStringLiteral("de\t120ms [on,mark]"), QStringLiteral("nl\t [off]") }));

    peer.hang(QStringLiteral("command.urlTest"));
    controller->urlTestAllGroups();
    root = layout();
    groups = root.child(QStringLiteral("Group"));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->lines().first(), QStringLiteral("URLTest … [disabled]"));
    ASSERT_NE(groups->child(QStringLiteral("proxy")), nullptr);
    EXPECT_EQ(groups->child(QStringLiteral("proxy"))->lines().first(), QStringLiteral("URLTest [disabled]"));
    sendEvent(0, QStringLiteral("closed"));

    // A click on "Quit" in the tray ends the program.
    const MenuNode* quit = root.child(QStringLiteral("Quit"));
    ASSERT_NE(quit, nullptr);
    sendEvent(quit->id, QStringLiteral("clicked"));
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

} // namespace
} // namespace kelvra::test
