/*
 * Starts the demo service and kelvra as child processes, moves each into the host's network
 * between fork and exec, and reads their progress without needing an event loop.
 * DesktopSession::start() brings up the service and learns its base address from a ready file;
 * every later environment is built from that address. Signing in runs a helper and feeds it the
 * code found in the service's collected output. A LaunchedProgram reports over a pipe whose lines
 * are buffered and used up in order. The session owns the temporary homes, so programs launched
 * from it should end before it does.
 */
#include "bench/speed/DesktopSession.h"

#include "bench/speed/DelayedNetwork.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/speed/SpeedPrograms.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "Library/storage/SecretStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

namespace kelvra::bench {
namespace {

using namespace std::chrono_literals;

// The first number after the three standard streams; environment() passes the same number to the
// program, so both uses must agree.
constexpr int kReportDescriptor = 3;

// In the child, before the program starts: the host's network, the report on its descriptor.
void runsInHostNetwork(QProcess& process, int report = -1)
{
    // Opened in the parent, so the child only has to make two plain system calls with integers
    // captured by value.
    const int host = DelayedNetwork::hostNamespace();
    process.setChildProcessModifier([host, report] {
        if (host >= 0) {
            ::setns(host, CLONE_NEWNET);
        }
        // The pipe is close-on-exec; the duplicate made by dup2 does not carry that flag and so
        // survives into the program.
        if (report >= 0) {
            ::dup2(report, kReportDescriptor);
        }
    });
}

// Signal 0 delivers nothing and fails once the pid is gone, so this polls for up to 50 x 100 ms =
// 5 s before SIGKILL. The pids are children of the launched program, not of the benchmark, so they
// cannot be waited for.
void endProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && ::kill(pid, 0) == 0; ++i) {
        QThread::msleep(100);
    }
    ::kill(pid, SIGKILL);
}

} // namespace

LaunchedProgram::LaunchedProgram(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    int report[2];
    // Without a pipe nothing is started: m_report stays -1 and waitForReport() returns -1 at once.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return;
    }
    m_report = report[0];
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    runsInHostNetwork(m_process, report[1]);
    // Taken before the fork, so process creation and loading count in every reported time.
    m_start = std::chrono::steady_clock::now();
    // The child has its own copy of the write end once start() returns. Ours must be closed after
    // it, or read() would never see the end of the pipe when the program exits.
    m_process.start();
    ::close(report[1]);
}

LaunchedProgram::~LaunchedProgram()
{
    if (m_report >= 0) {
        ::close(m_report);
    }
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // What it started (the tunnel host) would outlive it.
    const QList<pid_t> started = ProcessFacts::children(pid_t(pid()));
    // The children have to be listed before this: once the program exits they get another parent
    // and can no longer be found through its pid.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    for (const pid_t child : started) {
        endProcess(child);
    }
}

// Searches the buffer before each read, so lines that arrived together are found one after the
// other. A match also discards everything before it, so words must be awaited in the order they
// are reported. The time is taken when the line is found here, not when it was written.
double LaunchedProgram::waitForReport(const QByteArray& word, std::chrono::milliseconds limit, QByteArray* rest)
{
    QElapsedTimer clock;
    clock.start();
    while (m_report >= 0 && clock.elapsed() < limit.count()) {
        for (const QByteArray& line : m_lines.split('\n')) {
            // The newline test rejects a line of which only a part has arrived: "painted 80" waits
            // until "painted 800x600" is complete.
            if ((line == word || line.startsWith(word + ' ')) && m_lines.contains(line + '\n')) {
                // With "painted 800x600" and "useful" buffered, a wait for "painted" gives
                // "800x600" as the rest and leaves "useful" for the next call.
                m_lines.remove(0, m_lines.indexOf(line + '\n') + line.size() + 1);
                if (rest) {
                    *rest = line.mid(word.size() + 1);
                }
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
            }
        }
        // Waits at most 50 ms at a time, so the limit is checked again even when the program stays
        // silent.
        pollfd ready { m_report, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        char piece[256];
        const ssize_t count = ::read(m_report, piece, sizeof(piece));
        // Zero means that no process holds the write end any more; what came before was already
        // searched.
        if (count <= 0) {
            break;
        }
        m_lines.append(piece, count);
    }
    return -1;
}

double LaunchedProgram::waitForReport(const QByteArray& word, const QByteArray& rest, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    for (QByteArray seen; clock.elapsed() < limit.count();) {
        // All passes share one limit: if a line with another rest arrives after 20 s of 60 s, the
        // next wait gets 40 s.
        const double at = waitForReport(word, std::chrono::milliseconds(limit.count() - clock.elapsed()), &seen);
        if (at < 0 || seen == rest) {
            return at;
        }
    }
    return -1;
}

bool LaunchedProgram::waitForEnd(std::chrono::milliseconds limit) { return m_process.waitForFinished(int(limit.count())); }

void LaunchedProgram::write(const QByteArray& text)
{
    m_process.write(text);
    // QProcess only buffers in write(); this pushes the text out without an event loop.
    m_process.waitForBytesWritten(5000);
}

void LaunchedProgram::waitUntilIdle()
{
    qint64 last = ProcessFacts::cpuNanoseconds(pid_t(pid()));
    for (int i = 0, quiet = 0; i < 100 && quiet < 5 && last >= 0; ++i) {
        QThread::msleep(100);
        const qint64 now = ProcessFacts::cpuNanoseconds(pid_t(pid()));
        // Five equal readings in a row, 100 ms apart, make the half second; any CPU use in between
        // starts the count again. A negative reading ends the wait.
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

std::unique_ptr<DesktopSession> DesktopSession::start(std::string& why, Regions regions)
{
    for (const QString& program : { bench::SpeedPrograms::kelvra(), bench::SpeedPrograms::demoService(), bench::SpeedPrograms::kelvraSystem(),
             bench::SpeedPrograms::bareWindow(), bench::SpeedPrograms::prepareHome() }) {
        if (!QFileInfo(program).isExecutable()) {
            why = program.toStdString() + " is not built (scripts/bench builds it)";
            return nullptr;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM") != "xcb") {
        why = "no X server (Xvfb) for the windows";
        return nullptr;
    }
    std::unique_ptr<DesktopSession> session(new DesktopSession);
    // The first home belongs to the service itself, for its state and ready file. A std::list
    // keeps this reference valid when makeHome() adds more.
    QTemporaryDir& home = session->m_homes.emplace_back();
    const QString ready = home.filePath(QStringLiteral("ready"));
    QProcess& demo = session->m_demo;
    demo.setProgram(bench::SpeedPrograms::demoService());
    demo.setArguments({ QStringLiteral("--state"), home.filePath(QStringLiteral("demo-service.json")), QStringLiteral("--ready-file"), ready,
        regions == Regions::oneSilent ? QStringLiteral("--silent-region") : QStringLiteral("--every-region-answers") });
    demo.setStandardErrorFile(QProcess::nullDevice());
    runsInHostNetwork(demo);
    // The raw pointer stays valid when the unique_ptr is handed to the caller, since the session
    // itself does not move.
    QObject::connect(&demo, &QProcess::readyReadStandardOutput, [session = session.get()] { session->m_demoOutput += session->m_demo.readAllStandardOutput(); });
    demo.start();
    QElapsedTimer clock;
    clock.start();
    // A fresh QFileInfo each round avoids its cached size. waitForReadyRead() is both the pause
    // and what lets QProcess collect output and notice an early exit.
    while (!QFileInfo(ready).size() && demo.state() != QProcess::NotRunning && clock.elapsed() < 10'000) {
        demo.waitForReadyRead(50);
    }
    QFile address(ready);
    // The file's content is the service's base address; returning without one destroys the
    // session, which ends the service.
    if (!address.open(QIODevice::ReadOnly) || (session->m_base = QString::fromUtf8(address.readAll()).trimmed()).isEmpty()) {
        why = "the demo service did not start";
        return nullptr;
    }
    return session;
}

DesktopSession::~DesktopSession()
{
    // Ended in the body because the members go afterwards, m_homes first, and the service keeps
    // its state file in one of those directories.
    m_demo.terminate();
    if (!m_demo.waitForFinished(5000)) {
        m_demo.kill();
        m_demo.waitForFinished(2000);
    }
}

QString DesktopSession::makeHome()
{
    QTemporaryDir& home = m_homes.emplace_back();
    // The directories the program makes for itself are private; its home must be too.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home.path();
}

QString DesktopSession::newUserHome() { return makeHome(); }

QStringList DesktopSession::environment(const QString& home) const
{
    // Starting from the benchmark's own environment passes on DISPLAY and the session bus; the
    // settings below replace variables of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, QString> settings[] = {
        { "KELVRA_HOME", home },
        { "KELVRA_API_BASE", m_base },
        { "KELVRA_RULESET_BASE", m_base + QStringLiteral("/rulesets/") },
        { "KELVRA_STORE_LOOKUP_BASE", m_base },
        { "KELVRA_URLTEST_HOST", QStringLiteral("127.0.0.1") },
        { "KELVRA_URLTEST_TRACE_HOST", QStringLiteral("127.0.0.1") },
        // The demo's servers listen on [::1]: latency is measured over the loopback interface.
        { "KELVRA_DEMO_LOOPBACK_PROBE", QStringLiteral("1") },
        { "KELVRA_SYSTEM_BIN", bench::SpeedPrograms::kelvraSystem() },
        { "KELVRA_FIRST_PAINT_FD", QString::number(kReportDescriptor) },
    };
    for (const auto& [name, value] : settings) {
        environment.insert(QString::fromLatin1(name), value);
    }
    return environment.toStringList();
}

std::unique_ptr<LaunchedProgram> DesktopSession::launch(const QString& program, const QStringList& arguments, const QString& home) const
{
    return std::make_unique<LaunchedProgram>(program, arguments, environment(home));
}

bool DesktopSession::signIn(const QString& home, bool startedByUser, std::string& why)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        why = "no D-Bus session with a keyring for the signed-in user (scripts/bench runs one)";
        return false;
    }
    // A keyring that is busy with another client can refuse a write once; a new attempt
    // (with a new code) is what a user would make too.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (signInOnce(home, startedByUser)) {
            return true;
        }
    }
    why = "the benchmark's user could not sign in with the demo service";
    return false;
}

bool DesktopSession::signInOnce(const QString& home, bool startedByUser)
{
    // A new number for each attempt (bench1, bench2, ...) keeps codeFor() from finding an earlier
    // attempt's code, as m_demoOutput is never cleared.
    const QString email = QStringLiteral("bench%1@example.com").arg(++m_signIns);
    QProcess helper;
    helper.setProgram(bench::SpeedPrograms::prepareHome());
    helper.setArguments(startedByUser ? QStringList { email, QStringLiteral("--started-by-user") } : QStringList { email });
    helper.setEnvironment(environment(home));
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runsInHostNetwork(helper);
    helper.start();
    // The service prints the code once the helper asked for it.
    const QString code = codeFor(email, 20s);
    if (!code.isEmpty()) {
        helper.write(code.toUtf8() + '\n');
        // Closes the helper's input only after the buffered code is written, which happens while
        // waiting below.
        helper.closeWriteChannel();
    }
    return helper.waitForFinished(20'000) && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

QString DesktopSession::codeFor(const QString& email, std::chrono::milliseconds limit)
{
    // Escaped because the dots in the address would otherwise match any character.
    const QRegularExpression codeLine(QStringLiteral("Sign-in code for %1: (\\d+)").arg(QRegularExpression::escape(email)));
    QRegularExpressionMatch match;
    QElapsedTimer clock;
    clock.start();
    while (!(match = codeLine.match(QString::fromUtf8(m_demoOutput))).hasMatch() && clock.elapsed() < limit.count()
           && m_demo.state() != QProcess::NotRunning) {
        // Waiting here emits readyReadStandardOutput, whose handler appends to m_demoOutput; the
        // next round matches against the whole text again.
        m_demo.waitForReadyRead(50);
    }
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DesktopSession::returningUserHome(bool startedByUser, std::string& why)
{
    const QString home = makeHome();
    if (!signIn(home, startedByUser, why)) {
        return QString();
    }
    // One run loads the account's regions, caches them and prepares the region's profile.
    const std::unique_ptr<LaunchedProgram> first = launch(bench::SpeedPrograms::kelvra(), {}, home);
    // Returning either way destroys `first`, which ends the program and its children before the
    // caller launches anything in this home.
    if (first->waitForReport("complete", 90s) < 0) {
        why = "kelvra showed no complete home with the demo service";
        return QString();
    }
    return home;
}

SessionPutAside::SessionPutAside()
{
    const SecretStore::ReadResult stored = SecretStore::shared().read(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount);
    // Any other status leaves m_token empty, so the destructor writes nothing back.
    if (stored.status == SecretStore::Status::ok) {
        m_token = stored.data;
        SecretStore::shared().remove(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount);
    }
}

SessionPutAside::~SessionPutAside()
{
    if (m_token) {
        SecretStore::shared().write(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount, *m_token);
    }
}

} // namespace kelvra::bench
