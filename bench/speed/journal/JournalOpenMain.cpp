// One opening of the diagnostics journal in a fresh process, for the journal_open benchmark:
// with KELVRA_HOME holding an existing journal, the first line is logged from the main
// thread (the call that opens the journal) and the journal is read back. Prints
// "<first call ms> <lines() ms> <bytes read> <lines>": the two calls' durations on the main
// thread, the bytes the process read from the first call until the file held the new line,
// and how many lines the journal then had.

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/tunnel/KelvraPlatformInstances.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

namespace {

using namespace kelvra;

qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

template <typename Call>
double millisecondsOf(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // What every program builds at its start: reading the journal reads the tunnel state's lines too.
    const KelvraPlatformInstances platform;
    // The redaction patterns are compiled once per thread, whatever the journal holds: done
    // first, so the first line measures the journal's opening alone.
    KelvraDiagnosticsLogger::redact(QStringLiteral("warm"));
    const qint64 before = bytesRead();
    const double firstMs = millisecondsOf([] { KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("app_start")); });
    KelvraDiagnosticsJournal::flush();
    const qint64 after = bytesRead();
    QStringList lines;
    const double readMs = millisecondsOf([&] { lines = KelvraDiagnosticsLogger::lines(); });
    std::printf("%.3f %.3f %lld %lld\n", firstMs, readMs, qlonglong(after - before), qlonglong(lines.size()));
    return lines.isEmpty() || !lines.last().endsWith(QLatin1String("app_start")) ? 1 : 0;
}
