// The kelvra program started as the probe child, without a display: its exit codes, its
// frames and its working directory; and any other command line starting the application.

#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;

namespace {

// The defaults describe a failed run. A child that did not start or had to be killed thus fails a
// check for NormalExit or for one of the exit codes, without a separate error flag.
struct ChildRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output;
};

QProcessEnvironment childEnvironment(const QList<QPair<QString, QString>>& extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the child has no display to connect to, so a run that needed one
    // would show up as a failure.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        environment.remove(QLatin1String(name));
    }
    // The extra values go in last, so a test can set even a variable that was just removed.
    for (const auto& [name, value] : extra) {
        environment.insert(name, value);
    }
    return environment;
}

// One complete exchange: start with the switch as the sole argument, send the request, close
// standard input, wait for the end and collect the output. A start that fails or a run over 60
// seconds gives the default ChildRun, and output written up to then is dropped.
ChildRun runChild(const QByteArray& input, const QList<QPair<QString, QString>>& environment = {})
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(environment));
    child.start(test::appExecutable(), { QString::fromLatin1(childSwitch) });
    if (!child.waitForStarted(10000)) {
        return {};
    }
    child.write(input);
    // The child reads its request up to the end of input. If the channel stayed open, it would
    // wait until its alarm ended it.
    child.closeWriteChannel();
    if (!child.waitForFinished(60000)) {
        child.kill();
        // Waiting after the kill lets QProcess collect the ended child before the object is
        // destroyed.
        child.waitForFinished();
        return {};
    }
    return { child.exitStatus(), child.exitCode(), child.readAllStandardOutput() };
}

QByteArray requestBytes(const QString& directory, const QList<Profile>& profiles, const QString& interfaceName = test::testNetworkInterface)
{
    return encodeRequest({ 1, directory, interfaceName, profiles });
}

Profile profile(const QString& id, const QString& uri) { return { id, QStringLiteral("Germany"), uri, QStringLiteral("DE") }; }

// Frames are reduced to id=status in the order they were written. The milliseconds are left out
// because they differ from run to run.
QStringList statuses(const QByteArray& output)
{
    QStringList result;
    for (const Frame& frame : test::framesOf(output)) {
        result.append(frame.id + QLatin1Char('=') + frame.status);
    }
    return result;
}

class ProbeChildInNamespace : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, but TearDown is still called. That is why
    // m_directory is filled last and checked for being empty there.
    void SetUp() override
    {
        if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        m_directory = *KelvraProbeDirectory::create();
    }
    void TearDown() override
    {
        // Some tests end with the directory still in place, for example after the deadline, so the
        // fixture removes whatever the child left.
        if (!m_directory.isEmpty()) {
            KelvraProbeDirectory::removeTree(m_directory);
        }
    }
    QString m_directory;
};

} // namespace

TEST(ProbeChild, RefusedRequestsExitWith64)
{
    const QString directory = QDir::tempPath() + QStringLiteral("/klvp-0123456789ABCDEF");
    const Profile valid = profile(QStringLiteral("a"), QStringLiteral("vless://x"));
    QList<Profile> tooMany;
    // The ids 0 to 128 are all different, which keeps the rule against repeated ids out of this
    // case.
    for (int i = 0; i < 129; ++i) {
        tooMany.append(profile(QString::number(i), {}));
    }
    // For the case over the limit, the JSON text is 13 bytes long and the padding is the maximum
    // less 12, which adds up to the maximum plus 1.
    const QList<QPair<const char*, QByteArray>> cases {
        { "nothing at all", QByteArray() },
        { "no JSON", QByteArray("hello") },
        { "one byte over the limit", QByteArray("{\"version\":1}") + QByteArray(maximumRequestBytes - 12, ' ') },
        { "version 2", encodeRequest({ 2, directory, QStringLiteral("eth0"), { valid } }) },
        { "no profiles", requestBytes(directory, {}) },
        { "129 profiles", requestBytes(directory, tooMany) },
        { "the same id twice", requestBytes(directory, { valid, valid }) },
        { "an id of 129 bytes", requestBytes(directory, { profile(QString(129, QLatin1Char('i')), {}) }) },
        { "an interface that names nothing", requestBytes(directory, { valid }, QStringLiteral("kpnone99")) },
    };
    for (const auto& [what, input] : cases) {
        const ChildRun run = runChild(input);
        EXPECT_EQ(run.status, QProcess::NormalExit) << what;
        EXPECT_EQ(run.exitCode, exitUsage) << what;
        // A refusal is told by the exit code alone: no frame is written for any profile, not even
        // for those that would be acceptable.
        EXPECT_TRUE(run.output.isEmpty()) << what;
    }
}

TEST(ProbeChild, AChildThatNeverGetsItsRequestIsEndedByItsAlarm)
{
    QProcess child;
    // With a deadline of 200 ms the alarm comes after about 3.2 seconds, well inside the 30
    // seconds allowed below.
    child.setProcessEnvironment(childEnvironment({ { QStringLiteral("KELVRA_PROBE_DEADLINE_MS"), QStringLiteral("200") } }));
    child.start(test::appExecutable(), { QString::fromLatin1(childSwitch) });
    ASSERT_TRUE(child.waitForStarted(10000));
    // Standard input stays open: the child waits for the end of its request until the
    // alarm (three seconds after the shortened deadline) ends it.
    ASSERT_TRUE(child.waitForFinished(30000));
    // QProcess reports an end by a signal as CrashExit, which tells the alarm apart from an exit
    // with a code of the child's own.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

TEST(ProbeChild, AnyOtherCommandLineStartsTheApplication)
{
    // The probe mode needs the switch as the only argument, letter for letter. No argument, one
    // more after it, one before it or a different version at its end all lead to the normal start.
    const QList<QStringList> commandLines {
        {},
        { QString::fromLatin1(childSwitch), QStringLiteral("extra") },
        { QStringLiteral("--kelvra-encrypted-profile-probe-v2") },
        { QStringLiteral("-KELVRA_SOMETHING"), QString::fromLatin1(childSwitch) },
    };
    for (const QStringList& arguments : commandLines) {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The application needs a platform to draw on, and offscreen gives it one on a machine
        // without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.start(test::appExecutable(), arguments);
        ASSERT_TRUE(app.waitForStarted(10000));
        app.closeWriteChannel();
        QByteArray errors;
        const bool launched = test::waitUntil([&] {
            app.waitForReadyRead(50);
            // The pieces are added up because the awaited text may be split over two reads.
            errors += app.readAllStandardError();
            return errors.contains("Here I stand") || app.state() == QProcess::NotRunning;
        }, std::chrono::seconds(20));
        // The wait also ends when the program exits, so launched alone does not prove that the
        // text appeared.
        EXPECT_TRUE(launched && errors.contains("Here I stand")) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(app.state(), QProcess::Running) << arguments.join(QLatin1Char(' ')).toStdString();
        // The application runs on until it is ended, so each round has to kill it before the next
        // one starts.
        app.kill();
        app.waitForFinished();
    }
}

TEST_F(ProbeChildInNamespace, MeasuresEveryProfileAndRemovesItsDirectory)
{
    test::Listener live(test::testNetworkAddress);
    ASSERT_NE(live.port(), 0);
    // The order bad, live, dead is also the order of the frames expected below. The invalid link
    // comes first, so it must not keep the later profiles from being measured.
    QByteArray input = requestBytes(m_directory,
        { profile(QStringLiteral("bad"), QStringLiteral("not a link")),
            profile(QStringLiteral("live"), test::vlessLink(test::testNetworkAddress, live.port())),
            profile(QStringLiteral("dead"), test::vlessLink(test::testNetworkAddress, test::closedPort(test::testNetworkAddress))) });
    // A request of exactly the largest size is still taken.
    input.append(QByteArray(maximumRequestBytes - input.size(), ' '));
    // The padding is spaces after the JSON value, which leaves its meaning unchanged, so the size
    // is the only thing put to the test.
    ASSERT_EQ(input.size(), maximumRequestBytes);

    // The shorter pass keeps the dead server from holding the run for the full twelve seconds.
    const ChildRun run = runChild(input, { { QStringLiteral("KELVRA_PROBE_PASS_WAIT_MS"), QStringLiteral("700") } });
    EXPECT_EQ(run.status, QProcess::NormalExit);
    // The exit code says that the batch was carried through, not that the servers answered; the
    // frames tell that for each profile.
    EXPECT_EQ(run.exitCode, exitMeasured);
    EXPECT_EQ(statuses(run.output), (QStringList { QStringLiteral("bad=probe_unmeasured_invalid_profile"),
                                        QStringLiteral("live=authenticated_https"), QStringLiteral("dead=authenticated_probe_failed") }));
    // The parent ignores a last line without a line feed, so the final frame must end with one as
    // well.
    EXPECT_TRUE(run.output.endsWith('\n'));
    EXPECT_FALSE(QFileInfo::exists(m_directory));
}

TEST_F(ProbeChildInNamespace, OverTheDeadlineExitsWith75AndTheFramesSoFar)
{
    test::Listener live(test::testNetworkAddress);
    const QByteArray input = requestBytes(m_directory,
        { profile(QStringLiteral("live"), test::vlessLink(test::testNetworkAddress, live.port())),
            profile(QStringLiteral("dead"), test::vlessLink(test::testNetworkAddress, test::closedPort(test::testNetworkAddress))) });
    // The first pass waits its full twelve seconds for the dead server; the deadline comes first.
    const ChildRun run = runChild(input, { { QStringLiteral("KELVRA_PROBE_DEADLINE_MS"), QStringLiteral("1500") } });
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, exitTempFail);
    // The dead server has no frame at all instead of a failed one, since its measurement did not
    // finish. The parent turns such a gap into an unmeasured result.
    EXPECT_EQ(statuses(run.output), QStringList { QStringLiteral("live=authenticated_https") });
    // Left for the parent to remove, and nothing in it holds a link or its credentials.
    EXPECT_TRUE(QFileInfo(m_directory).isDir());
    // Hidden and System make the iterator return dot files and special files too, so nothing left
    // in the tree escapes the check.
    QDirIterator files(m_directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile content(files.next());
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        const QByteArray bytes = content.readAll();
        EXPECT_FALSE(bytes.contains("vless://") || bytes.contains("3f2a9c1e-7b4d")) << content.fileName().toStdString();
    }
}

TEST_F(ProbeChildInNamespace, AnEngineThatCannotBeSetUpExitsWith70)
{
    // A plain file takes the name work, so a directory of that name cannot be made there and the
    // set-up fails after the request itself was accepted.
    QFile blocker(m_directory + QStringLiteral("/work"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ChildRun run = runChild(requestBytes(m_directory, { profile(QStringLiteral("a"), QStringLiteral("x")) }));
    EXPECT_EQ(run.exitCode, exitSoftware);
    // The link x is invalid, yet no frame says so, because the set-up fails before any profile is
    // reported.
    EXPECT_TRUE(run.output.isEmpty());
}

TEST_F(ProbeChildInNamespace, AWorkingDirectoryThatBreaksTheRuleExitsWith64BeforeAnySetUp)
{
    const QByteArray input = requestBytes(m_directory, { profile(QStringLiteral("a"), QStringLiteral("x")) });
    // The request stays the same and the mode alone changes: 0755 lets other users read and enter
    // the directory, where 0700 keeps it to its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(m_directory).constData(), 0755), 0);
    EXPECT_EQ(runChild(input).exitCode, exitUsage);
    // An empty directory shows that the child refused before it wrote anything into it.
    EXPECT_TRUE(QDir(m_directory).isEmpty());

    // The mode is put right first, so that in the next case the symbolic link is the only thing
    // wrong: its name follows the rule and its target is a proper directory.
    ASSERT_EQ(::chmod(QFile::encodeName(m_directory).constData(), 0700), 0);
    const QString link = QDir::tempPath() + QLatin1Char('/') + KelvraProbeDirectory::makeName();
    ASSERT_TRUE(QFile::link(m_directory, link));
    EXPECT_EQ(runChild(requestBytes(link, { profile(QStringLiteral("a"), QStringLiteral("x")) })).exitCode, exitUsage);
    // This removes the link and not the directory it points to, which is still needed below.
    QFile::remove(link);
    EXPECT_TRUE(QDir(m_directory).isEmpty());

    // The same request with the directory as it should be is measured.
    EXPECT_EQ(runChild(input).exitCode, exitMeasured);
}
