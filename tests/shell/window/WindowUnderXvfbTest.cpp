// The real program under Xvfb, against the demo service in a temporary home: its window
// "Kelvra" is mapped at no less than its minimum size, the log says "Here I stand", a second
// launch hands over and exits 0, and a grab of the screen is kept to look at. The engine
// window opens for its option, and a later launch with a profile file raises it with the
// file's confirmation.

#include "Library/storage/ZovavuProfileContent.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Runs one program for the length of a scope and gathers what it prints. Programs declared later
// in a test are ended first, so one that depends on another is declared after it.
class Program {
public:
    Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        // Both streams go into one text, so a search of output() finds a log line whichever stream
        // it was written to.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The text grows only while this thread handles the process's events or waits on the
        // process, so a check for a fresh log line has to poll.
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_process.readAll()); });
        m_process.start(path, arguments);
        m_process.waitForStarted(5000);
    }
    // Asks the program to end and gives it 5 seconds, then kills it and waits up to 2 more. A
    // launch that has already exited skips all of this.
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }
    QProcess& process() { return m_process; }
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

// The defaults describe a window that is not on the screen.
struct WindowInfo {
    bool viewable = false;
    int width = 0;
    int height = 0;
};

// Runs xwininfo against the given display. A failed start, a timeout and a non-zero exit all give
// an empty string, which matches none of the patterns below, so callers see "no such window" and
// can poll again.
QString xwininfo(const QString& display, const QStringList& arguments)
{
    QProcess query;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Titles are UTF-8 (the engine window's has a dash): in the C locale xwininfo drops them.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    query.setProcessEnvironment(environment);
    query.start(QStringLiteral("xwininfo"), arguments);
    if (!query.waitForFinished(5000) || query.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput());
}

// The program's top-level window of that title (Qt also names its hidden helper windows
// after the program, but only a real window carries a WM_CLASS).
std::optional<WindowInfo> windowNamed(const QString& display, const QString& name)
{
    // Matches a tree line such as 0x400007 "Kelvra": ("kelvra" "Kelvra"), while a helper window's
    // empty () does not fit. The quote right before the title keeps "Kelvra" from matching a
    // longer title that ends in it. The title is escaped because it may hold characters with a
    // meaning in a pattern.
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"%1\": \\(\"[^\"]+\" \"[^\"]+\"\\)").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = line.match(xwininfo(display, { QStringLiteral("-root"), QStringLiteral("-tree") }));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The window can vanish between the two queries. The text is then empty, and the result is a
    // window that is not viewable and measures 0 by 0.
    const QString text = xwininfo(display, { QStringLiteral("-id"), match.captured(1) });
    // Reads "Width: 760" as 760. Without a match the captured text is empty and toInt gives 0.
    const auto number = [&text](const char* label) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(\\d+)").arg(QLatin1String(label)));
        return pattern.match(text).captured(1).toInt();
    };
    // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped one does not count.
    return WindowInfo { text.contains(QLatin1String("Map State: IsViewable")), number("Width"), number("Height") };
}

// The viewable top-level windows of that title.
int viewableWindowsNamed(const QString& display, const QString& name)
{
    // The same pattern as in windowNamed; the two have to change together, or they disagree on
    // what a real window is.
    const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"%1\": \\(\"[^\"]+\" \"[^\"]+\"\\)").arg(QRegularExpression::escape(name)));
    int count = 0;
    auto matches = line.globalMatch(xwininfo(display, { QStringLiteral("-root"), QStringLiteral("-tree") }));
    while (matches.hasNext()) {
        const QString id = matches.next().captured(1);
        // Each match costs another xwininfo run. A window that closed in the meantime adds 0.
        count += xwininfo(display, { QStringLiteral("-id"), id }).contains(QLatin1String("Map State: IsViewable")) ? 1 : 0;
    }
    return count;
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failure there ends
// this function only, and the calling test goes on.
void keepScreen(const QString& display, const QString& name)
{
    const QString picture = outputDirectory(QStringLiteral("shell")) + QLatin1Char('/') + name;
    // Without this, a failed grab would leave the picture of an earlier run in place.
    QFile::remove(picture);
    QProcess grab;
    QProcessEnvironment grabEnvironment = QProcessEnvironment::systemEnvironment();
    // The display is enough here, as the grab program picks the xcb platform itself.
    grabEnvironment.insert(QStringLiteral("DISPLAY"), display);
    grab.setProcessEnvironment(grabEnvironment);
    grab.start(kelvra::test::buildTreePath(QStringLiteral("tests/shell/window/kelvra-screen-grab")), { picture });
    ASSERT_TRUE(grab.waitForFinished(15000));
    EXPECT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
}

TEST(WindowUnderXvfbTest, TheEngineWindowOpensAndALaterLaunchHandsItAProfileFile)
{
    // The display and the home folder are declared before the programs, so they outlast them when
    // the test ends.
    VirtualDisplay screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ZovavuProfileContent content;
    content.name = QStringLiteral("Office");
    content.config = QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}");
    QFile file(home.filePath(QStringLiteral("x.bpf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The profile is written by the program's own encoder, so the later launch hands over a file
    // in the format the import expects.
    file.write(content.encode());
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_HOME"), home.path());
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // This test starts no demo service, so the address only has to be a local one.
    environment.insert(QStringLiteral("KELVRA_API_BASE"), QStringLiteral("http://127.0.0.1:9"));
    // Together with the xcb platform this keeps the windows on the Xvfb screen when the test is
    // run from a Wayland session.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Program first(kelvra::test::buildTreePath(QStringLiteral("app/kelvra")), { QStringLiteral("--engine-window") }, environment);
    // The product window "Kelvra" and the engine window, named after its page.
    const QString engineTitle = QStringLiteral("Dashboard \u2014 Kelvra");
    // Both windows have to be there at the same moment, each exactly once, before the second
    // launch begins.
    ASSERT_TRUE(waitUntil([&] {
        return viewableWindowsNamed(screen.display(), QStringLiteral("Kelvra")) == 1 && viewableWindowsNamed(screen.display(), engineTitle) == 1;
    }, std::chrono::seconds(30))) << first.output().toStdString();

    // The same environment, home and display included, so that this launch meets the running
    // program.
    Program second(kelvra::test::buildTreePath(QStringLiteral("app/kelvra")), { QStringLiteral("--engine-window"), home.filePath(QStringLiteral("x.bpf")) }, environment);
    ASSERT_TRUE(second.process().waitForFinished(15000)) << second.output().toStdString();
    EXPECT_EQ(second.process().exitCode(), 0) << second.output().toStdString();
    // The second process has already exited, so this window can only belong to the first.
    ASSERT_TRUE(waitUntil([&] { return viewableWindowsNamed(screen.display(), QStringLiteral("Import Profile")) == 1; }, std::chrono::seconds(15)))
        << first.output().toStdString();
    // The counts are still one: the hand-over used the windows that were there and opened no
    // second pair.
    EXPECT_EQ(viewableWindowsNamed(screen.display(), QStringLiteral("Kelvra")), 1);
    EXPECT_EQ(viewableWindowsNamed(screen.display(), engineTitle), 1);
    // The condition is never true, so this is a plain pause of one second before the picture is
    // taken.
    waitUntil([] { return false; }, std::chrono::seconds(1));
    keepScreen(screen.display(), QStringLiteral("engine-window-under-xvfb.png"));
}

TEST(WindowUnderXvfbTest, TheProgramShowsItsWindowAndASecondLaunchHandsOver)
{
    VirtualDisplay screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_HOME"), home.path());
    // Declared before the program that talks to it, so it is still running while that program is
    // being ended.
    Program service(kelvra::test::buildTreePath(QStringLiteral("demo/kelvra-demo-service")),
        { QStringLiteral("--state"), home.filePath(QStringLiteral("demo-service.json")), QStringLiteral("--ready-file"),
            home.filePath(QStringLiteral("ready")) },
        environment);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(home.filePath(QStringLiteral("ready"))); }, std::chrono::seconds(10)))
        << service.output().toStdString();
    QFile ready(home.filePath(QStringLiteral("ready")));
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
    // The ready file holds the service's address, from which the base addresses below are made;
    // trimming drops a line end.
    const QString address = QString::fromUtf8(ready.readAll()).trimmed();

    // The service keeps the environment it was started with, so these additions reach only the two
    // launches below.
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("KELVRA_API_BASE"), address);
    environment.insert(QStringLiteral("KELVRA_RULESET_BASE"), address + QStringLiteral("/rulesets/"));
    environment.insert(QStringLiteral("KELVRA_STORE_LOOKUP_BASE"), address);
    environment.insert(QStringLiteral("KELVRA_URLTEST_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("KELVRA_URLTEST_TRACE_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("KELVRA_DEMO_LOOPBACK_PROBE"), QStringLiteral("1"));
    Program first(kelvra::test::buildTreePath(QStringLiteral("app/kelvra")), {}, environment);

    // Lives outside the condition so that a failure can print the last size seen; -1x-1 means the
    // last look found no window.
    std::optional<WindowInfo> window;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Mapped first, then laid out: a loaded machine can show the mapped window before
            // its first resize.
            window = windowNamed(screen.display(), QStringLiteral("Kelvra"));
            return window && window->viewable && window->width >= 760 && window->height >= 640;
        },
        std::chrono::seconds(30)))
        << first.output().toStdString() << (window ? window->width : -1) << "x" << (window ? window->height : -1);
    EXPECT_GE(window->width, 760);
    EXPECT_GE(window->height, 640);
    EXPECT_TRUE(waitUntil([&] { return first.output().contains(QLatin1String("Here I stand")); })) << first.output().toStdString();

    Program second(kelvra::test::buildTreePath(QStringLiteral("app/kelvra")), {}, environment);
    ASSERT_TRUE(second.process().waitForFinished(15000)) << second.output().toStdString();
    // Checked before the exit code, which means nothing after a crash.
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.output().toStdString();
    // The line belongs to the program that stays; a launch that hands over has to leave without
    // logging it.
    EXPECT_FALSE(second.output().contains(QLatin1String("Here I stand")));
    EXPECT_EQ(viewableWindowsNamed(screen.display(), QStringLiteral("Kelvra")), 1) << "the later launch showed no window of its own";
    EXPECT_TRUE(waitUntil([&] { return first.output().contains(QLatin1String("launched again")); })) << first.output().toStdString();
    // Being launched again must not end the first program.
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // Give the window a moment to paint, then keep the screen to look at.
    waitUntil([] { return false; }, std::chrono::seconds(2));
    // The same steps as keepScreen, but the path is needed afterwards to read the picture back.
    const QString picture = outputDirectory(QStringLiteral("shell")) + QStringLiteral("/window-under-xvfb.png");
    QFile::remove(picture);
    QProcess grab;
    QProcessEnvironment grabEnvironment = QProcessEnvironment::systemEnvironment();
    grabEnvironment.insert(QStringLiteral("DISPLAY"), screen.display());
    grab.setProcessEnvironment(grabEnvironment);
    grab.start(kelvra::test::buildTreePath(QStringLiteral("tests/shell/window/kelvra-screen-grab")), { picture });
    ASSERT_TRUE(grab.waitForFinished(15000));
    EXPECT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // The grab covers the whole root window, so the picture has the size of the virtual display
    // and not of the program's window.
    EXPECT_EQ(image.size(), QSize(1280, 960));
    // Something was drawn: the screen is not one colour.
    const QColor corner = image.pixelColor(0, 0);
    bool varied = false;
    // Looks at every 16th pixel in both directions, at most 80 by 60 samples, and stops at the
    // first that differs from the corner. A window of 760 by 640 spans at least 47 by 40 of them.
    for (int y = 0; y < image.height() && !varied; y += 16) {
        for (int x = 0; x < image.width() && !varied; x += 16) {
            varied = image.pixelColor(x, y) != corner;
        }
    }
    EXPECT_TRUE(varied);
}

} // namespace
} // namespace kelvra::test
