/*
 * Measures a process by its pid through /proc and prlimit, and changes its limit of open files.
 * The descriptor listing feeds both the count and the highest number, and DescriptorSqueeze
 * combines these with the limit functions to leave a process only its unused lower numbers until
 * restore.
 */
#include "tests/hostile/HostProcessFigures.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

#include <sys/resource.h>

namespace kelvra::test {

qint64 residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // A line such as "VmRSS:   1234 kB" loses its six-character label and the padding, and the
    // part before the next space gives 1234.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

namespace {

// Every entry: a descriptor of a file or folder is a link to one, of a socket a broken link.
QStringList descriptors(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// An unreadable folder lists nothing and so counts as 0, where highestDescriptor gives -1.
int descriptorCount(pid_t pid) { return int(descriptors(pid).size()); }

int highestDescriptor(pid_t pid)
{
    int highest = -1;
    for (const QString& name : descriptors(pid)) {
        highest = std::max(highest, name.toInt());
    }
    return highest;
}

bool setDescriptorLimit(pid_t pid, qint64 limit)
{
    rlimit current {};
    if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &current) != 0 || rlim_t(limit) > current.rlim_max) {
        return false;
    }
    // The soft limit only: a hard limit lowered could not be raised again without privilege.
    const rlimit wanted { rlim_t(limit), current.rlim_max };
    return ::prlimit(pid, RLIMIT_NOFILE, &wanted, nullptr) == 0;
}

qint64 descriptorLimit(pid_t pid)
{
    rlimit current {};
    return ::prlimit(pid, RLIMIT_NOFILE, nullptr, &current) == 0 ? qint64(current.rlim_cur) : -1;
}

// The limit bounds descriptor numbers, not how many are open. With 0, 1, 2 and 5 open it becomes
// 6, and 6 - 4 leaves two gaps, 3 and 4. The old limit is read before it is lowered, and a process
// whose descriptors cannot be listed gives 0 and is left alone.
DescriptorSqueeze::DescriptorSqueeze(pid_t pid)
    : m_pid(pid)
    , m_before(descriptorLimit(pid))
    , m_lowered(highestDescriptor(pid) + 1)
{
    m_gaps = m_lowered - descriptorCount(pid);
    m_applied = m_before > 0 && m_lowered > 0 && setDescriptorLimit(pid, m_lowered);
}

bool DescriptorSqueeze::full() const { return descriptorCount(m_pid) >= m_lowered; }

void DescriptorSqueeze::restore()
{
    // Clearing the flag first makes a second call, such as the destructor's after an explicit
    // restore, do nothing.
    if (std::exchange(m_applied, false)) {
        setDescriptorLimit(m_pid, m_before);
    }
}

qint64 raiseOwnDescriptorLimit(qint64 wanted)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (qint64(limit.rlim_cur) < wanted) {
        limit.rlim_cur = std::min(limit.rlim_max, rlim_t(wanted));
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return qint64(limit.rlim_cur);
}

void limitSanitizerQuarantineOfChildren()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    if (!options.contains("quarantine_size_mb=")) {
        // Options already set are kept: "a=1" becomes "a=1:quarantine_size_mb=8".
        qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
    }
#endif
#endif
}

} // namespace kelvra::test
