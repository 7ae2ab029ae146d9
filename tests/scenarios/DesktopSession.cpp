/*
 * Builds a private X desktop out of child processes and then queries and drives it through command
 * line tools. The constructor starts the X server, the bus, the window manager and the panel in
 * that order, since each needs the ones before it, and the first failure leaves its text in
 * m_failure and ends the start. The queries are const and keep no cache: they run a tool through
 * tool() or run(), and properties(), atoms() and field() turn its text into DesktopWindow values.
 * Answers are therefore snapshots, and code that waits for a change has to ask again, as
 * activate() does.
 */
#include "tests/scenarios/DesktopSession.h"

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Limit for one tool call in milliseconds; tool() counts a call that runs longer as failed.
constexpr int kToolTimeoutMs = 10000;

// One panel along the top edge: the task list (the window titles a user reads there), a
// spacer, and the notification area, which hosts StatusNotifierItems as well as old-style
// tray icons.
constexpr char kPanelConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist">
      <property name="grouping" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-3" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

// A session bus that activates only the services in the test's own folder: a call for the
// keyring or any other desktop service fails at once instead of starting the machine's.
constexpr char kBusConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// File name of the one service the private bus may activate. available() and startBus() look it up
// in the same system folders, so a desktop reported as available also has the file to copy.
const QString kXfconfService = QStringLiteral("org.xfce.Xfconf.service");
// Bus name that startPanel() waits for as the sign that a tray host is running.
const QString kTrayWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Asks the process to end, gives it five seconds, then kills it and waits up to two more, so the
// destructor is held up for a bounded time by each process.
void stop(QProcess& process)
{
    // Also covers a process that was never started, as when the constructor gave up early.
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// "_NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_WINDOW_TYPE_NORMAL" without the prefix.
QStringList atoms(const QString& value, const QString& prefix)
{
    // Empty text gives an empty list, so a property the window lacks reads as no types, states or
    // actions.
    QStringList names;
    for (const QString& atom : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = atom.trimmed();
        // An atom without the prefix is kept whole rather than dropped.
        names.append(name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    }
    return names;
}

// The values of `xprop -notype` lines ("NAME = value", "NAME: window id # 0x…"), by name;
// a property the window lacks ("NAME:  not found.") is left out.
QHash<QString, QString> properties(const QString& output)
{
    // MultilineOption lets ^ and $ match at each line of the output. "_NET_WM_PID = 4711" gives
    // the name "_NET_WM_PID" and the value "4711"; "WM_TRANSIENT_FOR: window id # 0x1a00007" gives
    // "0x1a00007". A "not found" line has neither " = " nor ": window id # " after the name, so it
    // does not match.
    static const QRegularExpression line(QStringLiteral("^([A-Z_]+)(?: = |: window id # )(.*)$"), QRegularExpression::MultilineOption);
    QHash<QString, QString> values;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        values.insert(match.captured(1), match.captured(2).trimmed());
    }
    return values;
}

// xprop quotes strings and escapes quotes and backslashes in them.
QString unquoted(QString text)
{
    // The size check matters for a text of one quote, which both starts and ends with it.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2);
    }
    // Undoes the escapes after the outer quotes are gone: "say \"hi\"" as printed by xprop ends up
    // as say "hi".
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return text;
}

// Reads the whole number after "name:" in xwininfo's output, for example 800 from "Width: 800".
// The optional minus sign is for windows that start left of or above the screen. Without a match
// the captured text is empty and the result is 0, which can't be told from a real 0.
int field(const QString& output, const QString& name)
{
    const QRegularExpression line(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return line.match(output).captured(1).toInt();
}

} // namespace

// Looks for the programs on the PATH and for the settings store's service file, without starting
// anything. Tests call it first and skip when it is false, whereas a desktop that fails to start
// later is reported by failure().
bool DesktopSession::available()
{
    for (const char* program : { "Xvfb", "openbox", "xfce4-panel", "dbus-daemon", "xprop", "xwininfo", "xdotool", "import" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            return false;
        }
    }
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/") + kXfconfService).isEmpty();
}

// Never throws for a part that does not start: it returns early with m_failure set, so callers
// must check isReady() before using the desktop.
DesktopSession::DesktopSession(Options options)
    : m_options(options)
    , m_home(QDir::tempPath() + QStringLiteral("/kelvra-desktop-XXXXXX"))
{
    if (!m_home.isValid()) {
        m_failure = QStringLiteral("no folder for the desktop's settings");
        return;
    }
    m_screen = std::make_unique<VirtualDisplay>(m_options.screen);
    if (m_screen->display().isEmpty()) {
        m_failure = QStringLiteral("Xvfb did not start");
        return;
    }
    // The && chain stops at the first part that fails. startPanel()'s result is not needed here,
    // because it records its own failure in m_failure.
    if (startBus() && startWindowManager() && m_options.panel) {
        startPanel();
    }
}

// Ends the clients before the bus they are connected to. The X server and the temporary folder are
// members declared before the processes, so they are destroyed after them and outlive everything
// that uses them.
DesktopSession::~DesktopSession()
{
    // The name is set just before startBus() connects; while it is empty there is no connection to
    // drop.
    if (!m_busName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_busName);
    }
    stop(m_panel);
    stop(m_windowManager);
    // The panel's settings store, started by the bus, ends with its bus.
    stop(m_bus);
}

// Empty when the constructor failed before it created the X server.
QString DesktopSession::display() const { return m_screen ? m_screen->display() : QString(); }

// Looks up, by name, the connection that startBus() opened; it opens none itself, so before that
// the result is a disconnected one.
QDBusConnection DesktopSession::bus() const { return QDBusConnection(m_busName); }

// Creates the parent folders first. The result of mkpath is not checked because open() fails if
// the folder is missing. A short write counts as failure too.
bool DesktopSession::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString path = m_home.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// For the desktop's own processes: the bus, the window manager and the panel. Unlike
// environment(), it points the XDG folders into the temporary home, so these processes read the
// configuration that startBus() wrote there.
QProcessEnvironment DesktopSession::desktopEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_home.filePath(QStringLiteral("config-dirs")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // No accessibility bus runs here; without this the panel asks the bus for one.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // startBus() calls this for the bus itself, before an address is known.
    if (!m_busAddress.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    }
    return environment;
}

// Leaves the XDG folders as the test process has them and forces Qt's xcb platform, so a Qt
// program opens its windows on this X server even when the tests run under Wayland. The bus
// address is filled in by startBus(), so use this once isReady() is true.
QProcessEnvironment DesktopSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    return environment;
}

bool DesktopSession::startBus()
{
    // Writes the configuration files, starts the bus, reads the address it announces and connects
    // to it. The files come first because the bus reads its own configuration at startup and the
    // panel's settings store reads the other later.
    const QString service = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/") + kXfconfService);
    QFile system(service);
    const QString services = m_home.filePath(QStringLiteral("services"));
    // In bus.conf, %1 becomes the temporary home, where the socket is created, and %2 the services
    // folder that holds the single copied file. The config-dirs folder is created and left empty.
    if (service.isEmpty() || !system.open(QIODevice::ReadOnly) || !writeFile(QStringLiteral("services/") + kXfconfService, system.readAll())
        || !writeFile(QStringLiteral("bus.conf"), QString::fromLatin1(kBusConfiguration).arg(m_home.path(), services).toUtf8())
        || !writeFile(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"), kPanelConfiguration)
        || !QDir().mkpath(m_home.filePath(QStringLiteral("config-dirs")))) {
        m_failure = QStringLiteral("the desktop's settings could not be written");
        return false;
    }
    // The services the bus starts take its environment: the panel's settings store reads the
    // test's own configuration folder.
    m_bus.setProcessEnvironment(desktopEnvironment());
    // With --nofork the daemon stays this QProcess's own child, so stop() can end it;
    // --print-address=1 makes it write its address to standard output.
    m_bus.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--config-file=") + m_home.filePath(QStringLiteral("bus.conf")),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    QByteArray announced;
    // The address may arrive in pieces, so output is collected until its newline. A daemon that
    // has exited, or never started, ends the wait early instead of using up the 15 seconds.
    waitUntil([&] {
        m_bus.waitForReadyRead(100);
        announced += m_bus.readAllStandardOutput();
        return announced.contains('\n') || m_bus.state() == QProcess::NotRunning;
    }, 15s);
    m_busAddress = QString::fromUtf8(announced).trimmed();
    if (m_busAddress.isEmpty()) {
        m_failure = QStringLiteral("the desktop's D-Bus did not start: ") + QString::fromUtf8(m_bus.readAllStandardError());
        return false;
    }
    // Qt keeps connections by name for the whole process, so the display in the name keeps two
    // desktops in one test program apart.
    m_busName = QStringLiteral("kelvra-desktop-") + display();
    if (!QDBusConnection::connectToBus(m_busAddress, m_busName).isConnected()) {
        m_failure = QStringLiteral("the desktop's D-Bus did not answer");
        return false;
    }
    return true;
}

bool DesktopSession::startWindowManager()
{
    // Merged channels let the failure text below include what openbox wrote to its error output.
    m_windowManager.setProcessEnvironment(desktopEnvironment());
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    // A window manager sets this property on the root window once it has taken over; until then
    // xprop's answer has no "window id". Waiting here means the panel starts with a window manager
    // already in place.
    if (!waitUntil([&] { return run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") }).contains(QLatin1String("window id")); },
            30s)) {
        m_failure = QStringLiteral("openbox did not take the screen: ") + QString::fromUtf8(m_windowManager.readAll());
        return false;
    }
    return true;
}

bool DesktopSession::startPanel()
{
    m_panel.setProcessEnvironment(desktopEnvironment());
    m_panel.setProcessChannelMode(QProcess::MergedChannels);
    m_panel.start(QStringLiteral("xfce4-panel"), {});
    // Up when its tray watches for items and the window manager keeps windows below it.
    const bool up = waitUntil([&] { return bus().interface()->isServiceRegistered(kTrayWatcher).value() && workArea().top() > 0; }, 60s);
    // workArea() falls back to the whole screen, whose top is 0, so a missing property keeps the
    // wait going rather than ending it.
    if (!up) {
        m_failure = QStringLiteral("xfce4-panel did not come up: ") + QString::fromUtf8(m_panel.readAll());
    }
    return up;
}

// Returns raw bytes because grab() reads a PNG through it. No value means the tool did not start,
// ran past the timeout, crashed or exited with a code other than 0.
std::optional<QByteArray> DesktopSession::tool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display());
    // Titles are UTF-8: in the C locale the tools drop or escape them.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

// Turns a failed call into an empty string, the same as a tool that printed nothing. Use tool()
// where that difference matters, as pressKeys() does.
QString DesktopSession::run(const QString& program, const QStringList& arguments) const
{
    return QString::fromUtf8(tool(program, arguments).value_or(QByteArray()));
}

// The property holds x, y, width and height for each virtual desktop in turn, and the first four
// numbers are used. "0, 30, 1600, 970, 0, 30, 1600, 970" gives 1600x970 at 0,30.
QRect DesktopSession::workArea() const
{
    const QString value = properties(run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_WORKAREA") }))
                              .value(QStringLiteral("_NET_WORKAREA"));
    const QStringList numbers = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (numbers.size() < 4) {
        return QRect(QPoint(0, 0), m_options.screen);
    }
    return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(), numbers[3].trimmed().toInt());
}

// Combines two tool calls, xprop for the properties and xwininfo for the position, so a window
// that closes before either one gives no value. Properties the window lacks become empty strings
// and lists, and a pid of 0.
std::optional<DesktopWindow> DesktopSession::window(const QString& id) const
{
    const QString output = run(QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME"),
                                                            QStringLiteral("WM_TRANSIENT_FOR"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                                            QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS"),
                                                            QStringLiteral("_NET_WM_PID"), QStringLiteral("_NET_FRAME_EXTENTS") });
    const QString geometry = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
    if (output.isEmpty() || geometry.isEmpty()) {
        return std::nullopt; // gone meanwhile
    }
    const QHash<QString, QString> values = properties(output);
    DesktopWindow window;
    window.id = id;
    window.title = unquoted(values.value(QStringLiteral("_NET_WM_NAME")));
    window.transientFor = values.value(QStringLiteral("WM_TRANSIENT_FOR"));
    window.types = atoms(values.value(QStringLiteral("_NET_WM_WINDOW_TYPE")), QStringLiteral("_NET_WM_WINDOW_TYPE_"));
    window.states = atoms(values.value(QStringLiteral("_NET_WM_STATE")), QStringLiteral("_NET_WM_STATE_"));
    window.allowedActions = atoms(values.value(QStringLiteral("_NET_WM_ALLOWED_ACTIONS")), QStringLiteral("_NET_WM_ACTION_"));
    window.pid = values.value(QStringLiteral("_NET_WM_PID")).toLongLong();
    window.client = QRect(field(geometry, QStringLiteral("Absolute upper-left X")), field(geometry, QStringLiteral("Absolute upper-left Y")),
        field(geometry, QStringLiteral("Width")), field(geometry, QStringLiteral("Height")));
    // left, right, top, bottom
    const QStringList extents = values.value(QStringLiteral("_NET_FRAME_EXTENTS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Without usable extents the frame equals the client area.
    window.frame = window.client;
    if (extents.size() == 4) {
        // adjust() takes left, top, right, bottom, while the extents come as left, right, top,
        // bottom, hence the indices 0, 2, 1, 3. A client of 800x600 at 100,130 with extents 1, 1,
        // 20, 5 gets a frame of 802x625 at 99,110.
        window.frame.adjust(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(), extents[3].trimmed().toInt());
    }
    return window;
}

// Picks the hexadecimal ids out of the list and reads each window in full, which costs two tool
// runs per window, even for those that the pid then filters out. A window that closes meanwhile is
// left out.
QList<DesktopWindow> DesktopSession::windows(qint64 pid) const
{
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    const QString list = run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST") });
    QList<DesktopWindow> found;
    for (auto it = id.globalMatch(list); it.hasNext();) {
        const std::optional<DesktopWindow> each = window(it.next().captured());
        if (each && (pid == 0 || each->pid == pid)) {
            found.append(*each);
        }
    }
    return found;
}

std::optional<DesktopWindow> DesktopSession::activeWindow() const
{
    const QString active = properties(run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_ACTIVE_WINDOW") }))
                               .value(QStringLiteral("_NET_ACTIVE_WINDOW"));
    // An id of 0x0 is how the property says that no window is active.
    if (active.isEmpty() || active == QLatin1String("0x0")) {
        return std::nullopt;
    }
    return window(active);
}

// The result of xdotool is not used; what counts is that the window becomes the active one within
// ten seconds. The ids are compared as text, so pass one in xprop's spelling, as found in
// DesktopWindow::id.
bool DesktopSession::activate(const QString& id) const
{
    run(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id });
    return waitUntil([&] {
        const std::optional<DesktopWindow> active = activeWindow();
        return active && active->id == id;
    }, 10s);
}

// Sends the keys in order with a delay of 80 ms. True means that xdotool ran without error, not
// that the window has handled the keys, so callers still wait for the effect.
bool DesktopSession::pressKeys(const QStringList& keys) const
{
    return tool(QStringLiteral("xdotool"), QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80") } + keys).has_value();
}

// "png:-" makes import write the picture to standard output. The image is null both when the tool
// fails and when its output can't be decoded.
QImage DesktopSession::grab() const
{
    const std::optional<QByteArray> picture = tool(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
    return picture ? QImage::fromData(*picture, "PNG") : QImage();
}

// When the grab fails, no file is written and the null image is returned.
QImage DesktopSession::keepScreen(const QString& name) const
{
    const QImage screen = grab();
    if (!screen.isNull()) {
        keepPicture(screen, QStringLiteral("scenarios"), name);
    }
    return screen;
}

} // namespace kelvra::test
