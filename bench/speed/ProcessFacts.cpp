#include "bench/speed/ProcessFacts.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace kelvra::bench::ProcessFacts {
namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number after `key` in a "key:   value" file such as status.
qint64 field(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QStringList tasks(pid_t pid) { return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

} // namespace

qint64 mainThreadWakeups(pid_t pid)
{
    return field(contents(QStringLiteral("/proc/%1/task/%1/status").arg(pid)), "voluntary_ctxt_switches:");
}

std::map<qint64, qint64> threadCpuNanoseconds(pid_t pid)
{
    std::map<qint64, qint64> result;
    for (const QString& task : tasks(pid)) {
        result[task.toLongLong()] = contents(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task)).split(' ').value(0).toLongLong();
    }
    return result;
}

qint64 cpuNanoseconds(pid_t pid)
{
    const std::map<qint64, qint64> threads = threadCpuNanoseconds(pid);
    qint64 total = 0;
    for (const auto& [thread, nanoseconds] : threads) {
        total += nanoseconds;
    }
    return threads.empty() ? -1 : total;
}

double residentBytes(pid_t pid) { return double(field(contents(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS:")) * 1024; }

QList<pid_t> children(pid_t pid)
{
    QList<pid_t> result;
    for (const QString& task : tasks(pid)) {
        for (const QByteArray& child : contents(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task)).split(' ')) {
            if (const pid_t id = pid_t(child.trimmed().toInt()); id > 0) {
                result.append(id);
            }
        }
    }
    return result;
}

QByteArray commandLine(pid_t pid) { return contents(QStringLiteral("/proc/%1/cmdline").arg(pid)); }

QList<pid_t> descendants(pid_t pid)
{
    QList<pid_t> found = children(pid);
    for (qsizetype index = 0; index < found.size(); ++index) {
        found.append(children(found[index]));
    }
    return found;
}

namespace {

// utime, stime, cutime and cstime of /proc/<pid>/stat, in ticks; 0 once gone. The fields
// after the command (which may hold spaces) are counted from its closing parenthesis.
qint64 ticksWithWaitedChildren(pid_t pid)
{
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) {
        return 0;
    }
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // From the state (field 3): utime is field 14, cstime field 17.
    qint64 ticks = 0;
    for (int field = 14; field <= 17; ++field) {
        ticks += fields.value(field - 3).toLongLong();
    }
    return ticks;
}

} // namespace

qint64 treeCpuNanoseconds(pid_t pid)
{
    // A child waited for moves its time into its parent's cutime and cstime: each process is
    // counted once, live in its own line or gone in its parent's.
    qint64 ticks = ticksWithWaitedChildren(pid);
    for (const pid_t descendant : descendants(pid)) {
        ticks += ticksWithWaitedChildren(descendant);
    }
    return ticks * (1'000'000'000 / ::sysconf(_SC_CLK_TCK));
}

} // namespace kelvra::bench::ProcessFacts
