#include "tests/hostile/HostProcessFigures.h"

#include <QDir>
#include <QFile>

namespace kelvra::test {

qint64 residentKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

int descriptorCount(pid_t pid) { return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

void limitSanitizerQuarantineOfChildren()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    if (!options.contains("quarantine_size_mb=")) {
        qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
    }
#endif
#endif
}

} // namespace kelvra::test
