/*
 * Runs the demo service as a child process and points this process's environment at it. The
 * constructor starts the child, waits for its ready file and takes the service's address from it;
 * while that address is empty, isRunning() is false. The child's standard output collects in
 * m_output through a signal handler, and codeFor() searches that text.
 */
#include "tests/demo/DemoServiceProcess.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kelvra::test {

DemoServiceProcess::DemoServiceProcess(const QString& statePath, const QStringList& options)
{
    const QString ready = statePath + QStringLiteral(".ready");
    const QString stun = statePath + QStringLiteral(".stun");
    // The same state path may be used twice, so files of an earlier run would end the wait below
    // at once and give the old address.
    QFile::remove(ready);
    QFile::remove(stun);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kelvra::test::buildTreePath(QStringLiteral("demo/kelvra-demo-service")),
        QStringList { QStringLiteral("--state"), statePath, QStringLiteral("--ready-file"), ready, QStringLiteral("--stun-file"), stun } + options);
    if (!m_process.waitForStarted(5000)) {
        return;
    }
    // A child that exits early ends the wait too, so a failed start doesn't use up the ten
    // seconds.
    waitUntil([&] { return QFile::exists(ready) || m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(10));
    QFile file(ready);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    m_address = QString::fromUtf8(file.readAll()).trimmed();
    qputenv("KELVRA_API_BASE", m_address.toUtf8());
    qputenv("KELVRA_RULESET_BASE", (m_address + QStringLiteral("/rulesets/")).toUtf8());
    qputenv("KELVRA_STORE_LOOKUP_BASE", m_address.toUtf8());
    qputenv("KELVRA_URLTEST_HOST", "127.0.0.1");
    qputenv("KELVRA_URLTEST_TRACE_HOST", "127.0.0.1");
    qputenv("KELVRA_DEMO_LOOPBACK_PROBE", "1");
    // The network tests of the engine's tools measure against the service too.
    qputenv("KELVRA_NQ_CONFIG_URL", (m_address + QStringLiteral("/nq/config")).toUtf8());
    QFile stunAddress(stun);
    if (stunAddress.open(QIODevice::ReadOnly)) {
        qputenv("KELVRA_STUN_SERVER", stunAddress.readAll().trimmed());
    }
}

DemoServiceProcess::~DemoServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString DemoServiceProcess::codeFor(const QString& email, std::chrono::milliseconds timeout)
{
    const QRegularExpression line(QStringLiteral("^Sign-in code for %1: (\\d{6})$").arg(QRegularExpression::escape(email)),
        QRegularExpression::MultilineOption);
    QString code;
    waitUntil(
        [&] {
            // The last printed code wins: after 123456 and then 654321 for the same address, the
            // result is 654321. On a timeout it is empty.
            QRegularExpressionMatch last;
            for (auto it = line.globalMatch(m_output); it.hasNext();) {
                last = it.next();
            }
            code = last.hasMatch() ? last.captured(1) : QString();
            return !code.isEmpty();
        },
        timeout);
    return code;
}

} // namespace kelvra::test
