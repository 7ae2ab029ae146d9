/*
 * Runs a program in a pseudo-terminal: shellLaunch describes it, start forks it and begins a
 * reader thread, and stop ends both. The reader sleeps in poll on the terminal and a wake pipe,
 * hands output on as it comes, and reaps the program when the terminal closes. m_pid stays set
 * from start until stop, even after the program itself has ended.
 */
#include "GhosttyTerminal/TerminalPseudoTerminal.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvra {

namespace {

// NUL-terminated copies for execve, made before fork: the child may only call
// async-signal-safe functions.
struct CStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;

    explicit CStrings(const QStringList& list)
    {
        for (const QString& item : list) {
            storage.push_back(item.toLocal8Bit());
        }
        for (QByteArray& item : storage) {
            pointers.push_back(item.data());
        }
        pointers.push_back(nullptr);
    }
};

// Polls every 10 ms, so 50 attempts wait about half a second. ECHILD counts as gone, because the
// child has then already been reaped, and status keeps its old value.
bool waitForExit(pid_t pid, int* status, int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        const pid_t result = ::waitpid(pid, status, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD)) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

} // namespace

TerminalPseudoTerminal::Launch TerminalPseudoTerminal::shellLaunch(const QString& command,
    const QStringList& extraEnvironment, const QString& workingDirectory)
{
    Launch launch;
    const QString shell = qEnvironmentVariable("SHELL");
    const QString program = !shell.isEmpty() && QFile::exists(shell) ? shell : QStringLiteral("/bin/sh");
    launch.arguments = command.isEmpty() ? QStringList { program } : QStringList { program, QStringLiteral("-c"), command };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    // These entries come last, so they can replace TERM and COLORTERM. Only the first equals sign
    // splits: A=b=c sets A to b=c, while =x and a bare name are ignored.
    for (const QString& entry : extraEnvironment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0) {
            environment.insert(entry.first(equals), entry.sliced(equals + 1));
        }
    }
    launch.environment = environment.toStringList();
    launch.workingDirectory = workingDirectory;
    return launch;
}

TerminalPseudoTerminal::~TerminalPseudoTerminal()
{
    stop();
}

bool TerminalPseudoTerminal::start(const Launch& launch)
{
    if (m_pid > 0 || launch.arguments.isEmpty() || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    const CStrings arguments(launch.arguments);
    const CStrings environment(launch.environment);
    const QByteArray directory = launch.workingDirectory.toLocal8Bit();
    winsize size {};
    size.ws_col = launch.columns;
    size.ws_row = launch.rows;

    const pid_t pid = ::forkpty(&m_master, nullptr, nullptr, &size);
    if (pid < 0) {
        ::close(m_wakePipe[0]);
        ::close(m_wakePipe[1]);
        m_wakePipe[0] = m_wakePipe[1] = -1;
        return false;
    }
    // The child resets SIGPIPE because an ignored signal stays ignored across execve; _exit skips
    // the exit handlers copied from the parent.
    if (pid == 0) {
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0) {
            // Stay where we are: a missing directory is no reason to have no shell.
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(arguments.pointers[0], arguments.pointers.data(), environment.pointers.data());
        ::_exit(127);
    }
    m_pid = pid;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Started last, since the reader uses m_pid and expects a non-blocking m_master.
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void TerminalPseudoTerminal::readLoop()
{
    char buffer[65536];
    int status = 0;
    while (!m_stopping.load()) {
        pollfd fds[2] = { { m_master, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // The wake pipe is checked before reading, so a stop drops pending output and calls no
        // onExit.
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            if (onOutput) {
                // The view points into buffer, which the next read overwrites, so the receiver
                // must copy what it keeps.
                onOutput(QByteArrayView(buffer, count));
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // EOF or EIO: the program closed the terminal (it ended).
        ::waitpid(m_pid, &status, 0);
        if (onExit) {
            // status is as waitpid encodes it: exit code 1 arrives as 256.
            onExit(status);
        }
        return;
    }
}

// Would-block and failure both give 0, and a nearly full terminal may take only part; the rest is
// left to the caller.
qsizetype TerminalPseudoTerminal::write(QByteArrayView bytes)
{
    if (m_master < 0 || bytes.isEmpty()) {
        return 0;
    }
    const ssize_t written = ::write(m_master, bytes.data(), size_t(bytes.size()));
    return written > 0 ? qsizetype(written) : 0;
}

void TerminalPseudoTerminal::resize(quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels)
{
    if (m_master < 0) {
        return;
    }
    winsize size {};
    size.ws_col = columns;
    size.ws_row = rows;
    // The kernel's fields hold 16 bits: 70000 pixels become 65535 instead of wrapping to 4464.
    size.ws_xpixel = quint16(std::min<quint32>(widthPixels, 65535));
    size.ws_ypixel = quint16(std::min<quint32>(heightPixels, 65535));
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void TerminalPseudoTerminal::stop()
{
    if (m_pid <= 0) {
        return;
    }
    m_stopping.store(true);
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakePipe[1], &wake, 1);
    // The reader must be gone before the descriptors close, as it polls them.
    if (m_reader.joinable()) {
        m_reader.join();
    }
    int status = 0;
    // Zero means still running. If the reader has already reaped the program, waitpid fails and no
    // signal goes to a process id that may have been reused.
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        ::kill(m_pid, SIGHUP);
        if (!waitForExit(m_pid, &status, 50)) {
            ::kill(m_pid, SIGKILL);
            waitForExit(m_pid, &status, 100);
        }
    }
    ::close(m_master);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_master = -1;
    m_wakePipe[0] = m_wakePipe[1] = -1;
    m_pid = -1;
}

} // namespace kelvra
