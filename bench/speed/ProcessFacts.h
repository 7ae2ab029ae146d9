#pragma once
// What /proc tells about another process of this benchmark: its main thread's wake-ups, the
// CPU time of all its threads and of the processes it started, its resident memory, and its
// child processes.

#include <QByteArray>
#include <QList>

#include <map>
#include <sys/types.h>

namespace kelvra::bench::ProcessFacts {

// How often the main thread went to sleep waiting (and so was woken again); -1 once gone.
qint64 mainThreadWakeups(pid_t pid);
// Nanoseconds on a CPU, all threads together; -1 once gone.
qint64 cpuNanoseconds(pid_t pid);
// Nanoseconds on a CPU of each thread that runs now, by thread id.
std::map<qint64, qint64> threadCpuNanoseconds(pid_t pid);
double residentBytes(pid_t pid);
// The processes any of its threads started that still run.
QList<pid_t> children(pid_t pid);
// Those, the processes they started, and so on.
QList<pid_t> descendants(pid_t pid);
// Nanoseconds on a CPU of the whole tree of processes: the process's own (its threads that
// ended included), those of the children it has waited for, and of every descendant that
// still runs; in the kernel's ticks of 10 ms, exact over a long span.
qint64 treeCpuNanoseconds(pid_t pid);
// The command line's arguments, NUL-separated.
QByteArray commandLine(pid_t pid);

} // namespace kelvra::bench::ProcessFacts
