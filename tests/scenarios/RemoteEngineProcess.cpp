/*
 * Runs a second engine as a child process in a temporary home. The constructor works in a fixed
 * order: certificates, then the secret, stored by a separate short run, then the engine, which
 * needs both. If either preparation fails, it returns early with m_running false and the reason in
 * m_output. The ready file is the handshake: its appearance means success, and its content becomes
 * the URL.
 */
#include "tests/scenarios/RemoteEngineProcess.h"

#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace kelvra::test {
namespace {

quint16 freePort()
{
    // Listening without a port number lets the system choose one; the socket closes on return, so
    // the engine can bind that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

RemoteEngineProcess::RemoteEngineProcess(const QByteArray& secret, quint16 port)
{
    const QString home = m_folder.filePath(QStringLiteral("home"));
    const QString tls = m_folder.filePath(QStringLiteral("tls"));
    if (!QDir().mkpath(home) || !QDir().mkpath(tls) || !makeCertificates(tls)) {
        m_output = QStringLiteral("no certificates");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_HOME"), home);
    {
        // The engine reads its secret from the keyring, which takes one writer at a time.
        RealKeyringLock keyring;
        QProcess store;
        store.setProcessEnvironment(environment);
        store.start(kelvraSystemProgram(), { QStringLiteral("--set-remote-control-secret") });
        store.write(secret + "\n");
        // Closing the channel sends the queued secret and then end of input, so the child does not
        // wait for more.
        store.closeWriteChannel();
        if (!store.waitForFinished(30000) || store.exitCode() != 0) {
            m_output = QStringLiteral("the secret was not stored: ") + QString::fromUtf8(store.readAllStandardError());
            return;
        }
    }
    environment.insert(QStringLiteral("KELVRA_SYSTEM_BIN"), kelvraSystemProgram());
    environment.insert(QStringLiteral("KELVRA_REMOTE_CONTROL_LISTEN"), QStringLiteral("127.0.0.1:%1").arg(port ? port : freePort()));
    // The engine reaches itself as a controller before it announces its URL.
    const QString ca = tls + QStringLiteral("/ca.pem");
    environment.insert(QStringLiteral("KELVRA_REMOTE_CA_FILE"), ca);
    environment.insert(QStringLiteral("KELVRA_REMOTE_CONTROL_CERT"), tls + QStringLiteral("/server.pem"));
    environment.insert(QStringLiteral("KELVRA_REMOTE_CONTROL_KEY"), tls + QStringLiteral("/server.key"));
    const QString ready = m_folder.filePath(QStringLiteral("ready"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    m_process.start(buildTreePath(QStringLiteral("demo/remote-engine/kelvra-demo-remote-engine")), { QStringLiteral("--ready-file"), ready });
    // A process that ends early stops the wait before the 30 seconds are up; the last check tells
    // that case from success.
    m_running = m_process.waitForStarted(5000)
        && waitUntil([&] { return QFile::exists(ready) || m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(30))
        && QFile::exists(ready);
    if (m_running) {
        QFile announced(ready);
        if (announced.open(QIODevice::ReadOnly)) {
            m_url = QString::fromUtf8(announced.readAll()).trimmed();
        }
    }
    // This changes the test process's own environment, and the value stays set after this object
    // is gone.
    qputenv("KELVRA_REMOTE_CA_FILE", ca.toUtf8());
}

RemoteEngineProcess::~RemoteEngineProcess()
{
    // The child must end here, before the members are destroyed and m_folder removes the home it
    // works in.
    if (m_process.state() != QProcess::NotRunning) {
        // It stops its tunnel, and with it its tunnel host, before it ends.
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

std::optional<int> RemoteEngineProcess::exitCode() const
{
    if (m_running || m_process.state() != QProcess::NotRunning) {
        return std::nullopt;
    }
    // A crash has no usable exit code and gives -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace kelvra::test
