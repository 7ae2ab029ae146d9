#include "Library/tunnel/ExtensionProcess.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace kelvra::ExtensionProcess {
namespace {

const SystemLog kExtensionProcessLog("ExtensionProcess");

bool isExecutable(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// A process that ended (or never was); a zombie counts as ended.
bool hasEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0) {
        return true;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end > 0 && end + 2 < text.size() && text.at(end + 2) == 'Z';
}

QCoro::Task<bool> answers(CancellationToken token)
{
    try {
        auto socket = co_await TunnelSocket::connectToHost(std::chrono::milliseconds(500), token);
        co_return socket != nullptr;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace

QString executablePath()
{
    const QString configured = qEnvironmentVariable("KELVRA_SYSTEM_BIN");
    if (!configured.isEmpty()) {
        return isExecutable(configured) ? QFileInfo(configured).absoluteFilePath() : QString();
    }
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate : { folder + QStringLiteral("/kelvra-system"), folder + QStringLiteral("/../extension/kelvra-system") }) {
        if (isExecutable(candidate)) {
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        }
    }
    return {};
}

QCoro::Task<void> ensureRunning(CancellationToken token, std::chrono::milliseconds timeout)
{
    if (co_await answers(token)) {
        co_return;
    }
    const QString program = executablePath();
    if (program.isEmpty()) {
        throw TunnelError(TunnelError::launchFailed,
            QStringLiteral("The tunnel host kelvra-system was not found beside Kelvra. Set KELVRA_SYSTEM_BIN to its path."));
    }
    // The host is a process of its own, as a system extension is: it must not hold the
    // application's terminal or pipes, and it logs to the system log. The application ends
    // it when it ends; one that was killed leaves it to end with its tunnel.
    QProcess launcher;
    launcher.setProgram(program);
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!launcher.startDetached(&pid)) {
        throw TunnelError(TunnelError::launchFailed, QStringLiteral("The tunnel host %1 could not be started.").arg(program));
    }
    kExtensionProcessLog.info(QStringLiteral("started %1 (process %2)").arg(program).arg(pid));
    QElapsedTimer clock;
    clock.start();
    while (true) {
        bool ready = false;
        try {
            co_await sleepFor(std::chrono::milliseconds(50), token);
            ready = co_await answers(token);
        } catch (const CancelledError&) {
            // A start given up before the host answered leaves no host behind.
            if (!hasEnded(pid)) {
                ::kill(pid_t(pid), SIGTERM);
            }
            throw;
        }
        if (ready) {
            co_return;
        }
        // A host that lost the race to another one ends at once; the winner answers soon.
        if (hasEnded(pid) && clock.elapsed() > 2000) {
            throw TunnelError(TunnelError::launchFailed, QStringLiteral("The tunnel host kelvra-system ended before it was ready."));
        }
        if (clock.elapsed() > timeout.count()) {
            throw TunnelError(TunnelError::timedOut,
                QStringLiteral("The tunnel host kelvra-system did not answer within %1 seconds.").arg(timeout.count() / 1000));
        }
    }
}

} // namespace kelvra::ExtensionProcess
