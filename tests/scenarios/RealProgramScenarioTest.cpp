// The real kelvra binary under Xvfb without a window manager or tray host, against the demo
// service: it shows the product window and the engine window, measures the regions in its
// probe child, and Ctrl+Q in the engine window ends it with status 0, its probe child and the
// tunnel host of its home with it.

#include "Library/tunnel/TunnelProtocol.h"
#include "tests/demo/DemoServiceProcess.h"
#include "tests/scenarios/ScenarioChecks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

struct ShownWindow {
    QString id;
    QSize size;
};

QString onDisplay(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Titles are UTF-8 (the engine window's has a dash): in the C locale xwininfo drops them.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The program's viewable top-level windows, whose titles end in "Kelvra" (only real windows
// carry a class).
QList<ShownWindow> programWindows(const QString& display)
{
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"(?:[^\"]+ \u2014 )?Kelvra\": \\(\"[^\"]+\" \"[^\"]+\"\\)\\s+(\\d+)x(\\d+)"));
    QList<ShownWindow> windows;
    for (auto it = line.globalMatch(onDisplay(display, QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") }));
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString details = onDisplay(display, QStringLiteral("xwininfo"), { QStringLiteral("-id"), match.captured(1) });
        if (details.contains(QLatin1String("Map State: IsViewable"))) {
            windows.append({ match.captured(1), QSize(match.captured(2).toInt(), match.captured(3).toInt()) });
        }
    }
    return windows;
}

bool isProbeChild(pid_t pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("--kelvra-encrypted-profile-probe-v1");
}

TEST(RealProgramScenario, CtrlQInTheEngineWindowEndsTheProgramItsProbeChildAndItsTunnelHost)
{
    if (!VirtualDisplay::available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    VirtualDisplay screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir folder;
    DemoServiceProcess service(folder.filePath(QStringLiteral("demo-service.json")));
    ASSERT_TRUE(service.isRunning());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("KELVRA_SYSTEM_BIN"), kelvraSystemProgram());

    // A tunnel host of this home is already running, as one the program started earlier.
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(kelvraSystemProgram(), {});
    ASSERT_TRUE(waitUntil([] { return QFile::exists(TunnelProtocol::socketPath()); }, 15s));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += QString::fromUtf8(program.readAll()); });
    program.start(buildTreePath(QStringLiteral("app/kelvra")), { QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.waitForStarted(5000));

    // The product window and the engine window, which opened last and has the keyboard.
    QList<ShownWindow> windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = programWindows(screen.display())).size() == 2; }, 60s)) << output.toStdString();
    const auto engine = std::find_if(windows.begin(), windows.end(), [](const ShownWindow& window) { return window.size != QSize(920, 760); });
    ASSERT_NE(engine, windows.end());
    EXPECT_GE(engine->size.width(), 900) << "the engine window opens at a size its pages fit";
    // The regions are being measured in the probe child.
    ASSERT_TRUE(waitUntil([] {
        const QList<pid_t> children = programChildrenOfThisHome();
        return std::any_of(children.begin(), children.end(), isProbeChild);
    }, 60s)) << output.toStdString();

    const QString picture = outputDirectory(QStringLiteral("scenarios")) + QStringLiteral("/real-program-under-xvfb.png");
    onDisplay(screen.display(), QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), picture });

    onDisplay(screen.display(), QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), engine->id });
    onDisplay(screen.display(), QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+q") });
    ASSERT_TRUE(program.waitForFinished(30000)) << "Ctrl+Q did not end the program\n" << output.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count(QLatin1String("terminating")), 1) << output.toStdString();
    // A host that has already ended is no longer waited for: waitForFinished() then says false.
    EXPECT_TRUE(host.state() == QProcess::NotRunning || host.waitForFinished(15000)) << "the tunnel host outlived the program";
    EXPECT_TRUE(waitUntil([] { return programChildrenOfThisHome().isEmpty(); }, 15s)) << "a tunnel host or probe child was left";
}

} // namespace
} // namespace kelvra::test

namespace kelvra::test {
namespace {

TEST(RealProgramScenario, HelpAndVersionPrintAndEndWithoutADisplay)
{
    struct Case {
        const char* argument;
        const char* printed;
    };
    for (const Case& entry : { Case { "--help", "--engine-window" }, Case { "-h", "Usage: kelvra" }, Case { "--version", "Kelvra 1." } }) {
        SCOPED_TRACE(entry.argument);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(buildTreePath(QStringLiteral("app/kelvra")), { QString::fromLatin1(entry.argument) });
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(QLatin1String(entry.printed)));
    }
}

} // namespace
} // namespace kelvra::test
