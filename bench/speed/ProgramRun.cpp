/*
 * Starts a child with its standard input and output on pipes, writes all the input, drains the
 * output, and reaps the child before reading the clock, so the time includes its exit. A failed
 * pipe returns the default result at once, while a failed spawn skips the exchange but still
 * closes the pipes. The median helper works on any list of figures.
 */
#include "bench/speed/ProgramRun.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kelvra::bench {

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input, int expectedStatus)
{
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own input open and never see its end. The dup2 copies below lose the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return {};
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<QByteArray> texts { QFile::encodeName(program) };
    for (const QString& argument : arguments) {
        texts.push_back(argument.toLocal8Bit());
    }
    // These pointers borrow from `texts`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (QByteArray& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ProgramRun result;
    if (spawned == 0) {
        for (qsizetype at = 0; at < input.size();) {
            const ssize_t written = ::write(in[1], input.constData() + at, size_t(input.size() - at));
            if (written <= 0 && errno != EINTR) {
                break;
            }
            at += std::max<ssize_t>(written, 0);
        }
    }
    ::close(in[1]);
    char piece[4096];
    // A count of 0 means every write end is closed, which is why the parent gave up its own out[1]
    // first.
    for (ssize_t count; spawned == 0 && (count = ::read(out[0], piece, sizeof(piece))) != 0;) {
        if (count > 0) {
            result.output.append(piece, count);
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = -1;
    if (spawned == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    const bool ended = spawned == 0 && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == expectedStatus);
    result.milliseconds = ended ? elapsed : -1;
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Sorted 1, 2, 3, 4 has middle 2 and gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace kelvra::bench
