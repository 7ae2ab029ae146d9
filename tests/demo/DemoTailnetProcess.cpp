/*
 * Runs the demo tailnet as a child process and keeps the key=value lines of its ready file. A test
 * checks isRunning() and then calls useForThisProcess() before it starts other programs, because a
 * child takes over the environment as it is at its start.
 */
#include "tests/demo/DemoTailnetProcess.h"

#include "tests/support/TestSupport.h"

#include <QFile>

namespace kelvra::test {

DemoTailnetProcess::DemoTailnetProcess()
{
    const QString ready = home() + QStringLiteral("/tailnet-ready");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(buildTreePath(QStringLiteral("demo/tailnet/kelvra-demo-tailnet")),
        { QStringLiteral("--directory"), home() + QStringLiteral("/tailnet"), QStringLiteral("--ready-file"), ready });
    waitUntil([&] { return QFile::exists(ready) || m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    QFile file(ready);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splits at the first equals sign only, so agent=/tmp/a=b gives the key agent and the
        // value /tmp/a=b. Lines without a key are dropped, as is the empty piece after the last
        // newline.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            m_values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
    }
}

DemoTailnetProcess::~DemoTailnetProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void DemoTailnetProcess::useForThisProcess() const
{
    // What scripts/run hands the application, and the application its tunnel host.
    qputenv("KELVRA_SYSTEM_BIN", kelvraSystemProgram().toUtf8());
    qputenv("KELVRA_TAILSCALED_SOCKET", value(QStringLiteral("socket")).toUtf8());
    qputenv("KELVRA_TAILSCALE_SSH_PORT", value(QStringLiteral("ssh_port")).toUtf8());
    qputenv("SSH_AUTH_SOCK", value(QStringLiteral("agent")).toUtf8());
    qputenv("HOME", home().toUtf8());
}

} // namespace kelvra::test
