/*
 * Scans /proc for live processes whose program name and environment mark them as started under the
 * caller's KELVRA_HOME.
 */
#include "tests/scenarios/ScenarioChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kelvra::test {

QList<pid_t> programChildrenOfThisHome()
{
    // Compared with whole environment entries, so home /tmp/a does not match a process of /tmp/ab.
    const QByteArray marker = "KELVRA_HOME=" + qgetenv("KELVRA_HOME");
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // The test carries the same KELVRA_HOME, so its own pid is left out.
        if (!number || pid == ::getpid()) {
            continue;
        }
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // A process can end between the listing and this open; it is skipped.
        if (!commandLine.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString program = QFileInfo(QString::fromLocal8Bit(commandLine.readAll().split('\0').value(0))).fileName();
        if (program != QLatin1String("kelvra-system") && program != QLatin1String("kelvra")) {
            continue;
        }
        // A process that ended but was not collected yet no longer counts.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state follows the parenthesised command name, as in "412 (kelvra) Z 400".
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) {
            continue;
        }
        if (environment.readAll().split('\0').contains(marker)) {
            found.append(pid);
        }
    }
    return found;
}

} // namespace kelvra::test
