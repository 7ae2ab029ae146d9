/*
 * Starts a child program joined to the parent by two pipes and owns it until it has been
 * collected. The spawn helpers decide what the child inherits, and start() moves the parent's pipe
 * ends into the returned object. A pidfd serves both to deliver signals and to show the exit.
 * Whoever holds the object may signal, wait for readability and then reap; the destructor does
 * whatever of this is still outstanding.
 */
#include "ApplicationLibrary/probing/KelvraProbeChildProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvra {
namespace {

// Through syscall(): the C library of Debian 12 declares these without C linkage.
int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidfd, int number) { return int(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0)); }

// Takes the descriptor by reference and leaves -1 behind, so closing twice is harmless and a
// number the kernel has since reused is not closed by mistake.
void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Both ends are close-on-exec, so a program started meanwhile by another thread does not keep an
// end open and delay the end of file.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        closeDescriptor(read);
        closeDescriptor(write);
    }
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// Spawn attributes: default actions for every signal (the parent ignores SIGPIPE, and
// ignored signals would survive the exec) and an empty signal mask.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&m_attributes);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&m_attributes, &all);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

class SpawnActions {
public:
    SpawnActions(int input, int output)
    {
        ::posix_spawn_file_actions_init(&m_actions);
        // The actions run in the child in the order added. Closing from descriptor 3 upwards must
        // come last, because the pipe ends have to be copied to 0 and 1 first.
        m_ok = ::posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO) == 0
            && ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO) == 0
            && ::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
            && ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0;
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    bool ok() const { return m_ok; }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

} // namespace

std::unique_ptr<KelvraProbeChildProcess> KelvraProbeChildProcess::start(const QString& executable, const QByteArray& argument)
{
    Pipe input;
    Pipe output;
    if (executable.isEmpty() || !input.open() || !output.open()) {
        return nullptr;
    }
    const SpawnActions actions(input.read, output.write);
    if (!actions.ok()) {
        return nullptr;
    }
    const SpawnAttributes attributes;
    QByteArray path = QFile::encodeName(executable);
    QByteArray flag = argument;
    // The argument array must end in a null pointer and needs writable strings, hence the local
    // copies of both values.
    char* arguments[] = { path.data(), flag.data(), nullptr };
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1. Passing environ hands the parent's
    // environment to the child, including the variables that shorten its limits.
    if (::posix_spawn(&pid, path.constData(), actions.get(), attributes.get(), arguments, environ) != 0) {
        return nullptr;
    }
    std::unique_ptr<KelvraProbeChildProcess> process(new KelvraProbeChildProcess());
    process->m_pid = pid;
    // Until it is reaped the child's id cannot be reused, so this pidfd is the child's.
    process->m_pidfd = openPidfd(pid);
    if (process->m_pidfd < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Already collected by the waitpid above, so the destructor must not wait for this id
        // again.
        process->m_reaped = true;
        return nullptr;
    }
    // Leaving -1 in the Pipe keeps its destructor from closing an end that now belongs to the
    // object. The child's two ends stay in the Pipes and are closed on return; a write end left
    // open here would keep the output from ever reaching end of file.
    process->m_input = std::exchange(input.write, -1);
    process->m_output = std::exchange(output.read, -1);
    ::fcntl(process->m_input, F_SETFL, ::fcntl(process->m_input, F_GETFL) | O_NONBLOCK);
    return process;
}

// Blocks until a child that was not reaped has died. The pidfd is closed last because signal()
// needs it.
KelvraProbeChildProcess::~KelvraProbeChildProcess()
{
    closeInput();
    closeOutput();
    if (!m_reaped && m_pid > 0) {
        signal(SIGKILL);
        reap();
    }
    closeDescriptor(m_pidfd);
}

void KelvraProbeChildProcess::closeInput() { closeDescriptor(m_input); }

void KelvraProbeChildProcess::closeOutput() { closeDescriptor(m_output); }

bool KelvraProbeChildProcess::signal(int number) const
{
    return m_pidfd >= 0 && !m_reaped && sendSignal(m_pidfd, number) == 0;
}

void KelvraProbeChildProcess::reap()
{
    if (m_reaped) {
        return;
    }
    // Only an interrupted wait is repeated; any other error ends the loop, so the call cannot
    // spin.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
}

} // namespace kelvra
