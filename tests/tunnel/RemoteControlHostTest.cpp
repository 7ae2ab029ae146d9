#include "tests/tunnel/RemoteControlHostTest.h"

#include "Library/storage/SecretStore.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <iostream>

namespace kelvra::test {
namespace {

// A CA and a certificate for 127.0.0.1 signed by it, with keys of the given kind.
bool makeCertificates(const QString& folder, const QStringList& keyOptions)
{
    const auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    QFile extensions(path("san.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        return false;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    const QString openssl = QStringLiteral("openssl");
    return runProgram(openssl, QStringList { "req", "-x509", "-newkey" } + keyOptions
                               + QStringList { "-nodes", "-days", "2", "-subj", "/CN=Kelvra Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem") })
        && runProgram(openssl, QStringList { "req", "-newkey" } + keyOptions
                               + QStringList { "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"), "-out", path("server.csr") })
        && runProgram(openssl, { "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial",
                                   "-days", "2", "-extfile", path("san.ext"), "-out", path("server.pem") });
}

const char* const kSettings[] = { "KELVRA_REMOTE_CONTROL_LISTEN", "KELVRA_REMOTE_CONTROL_CERT", "KELVRA_REMOTE_CONTROL_KEY", "KELVRA_REMOTE_CA_FILE" };

} // namespace

const QByteArray RemoteControlHostTest::kSecret = "demo secret with blanks ";

bool runProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return true;
    }
    std::cerr << program.toStdString() << " failed (exit " << process.exitCode() << "): " << process.readAllStandardError().toStdString() << "\n";
    return false;
}

void RemoteControlHostTest::SetUp()
{
    TunnelTest::SetUp();
    // kelvra-system reads its secret from the test session's Secret Service.
    SecretStore::useKeychainBackend();
    ASSERT_TRUE(m_files.isValid());
    useKeyType(KeyType::ec);
    m_port = closedPort();
    qputenv("KELVRA_REMOTE_CONTROL_LISTEN", QStringLiteral("127.0.0.1:%1").arg(m_port).toUtf8());
    qputenv("KELVRA_REMOTE_CONTROL_CERT", (m_files.path() + QStringLiteral("/server.pem")).toUtf8());
    qputenv("KELVRA_REMOTE_CONTROL_KEY", (m_files.path() + QStringLiteral("/server.key")).toUtf8());
    qputenv("KELVRA_REMOTE_CA_FILE", (m_files.path() + QStringLiteral("/ca.pem")).toUtf8());
    m_listener = listener();
    selectProfile(loopbackConfiguration(m_listener->serverPort(), closedPort()));
}

void RemoteControlHostTest::TearDown()
{
    CommandTarget::setRemoteServer(std::nullopt);
    TunnelTest::TearDown();
    const RealKeyringLock keyring;
    SecretStore::shared().remove(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
    SecretStore::useInMemoryBackend();
    for (const char* name : kSettings) {
        qunsetenv(name);
    }
}

void RemoteControlHostTest::useKeyType(KeyType type)
{
    const QStringList options = type == KeyType::ec ? QStringList { "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" } : QStringList { "rsa:2048" };
    ASSERT_TRUE(makeCertificates(m_files.path(), options));
}

bool RemoteControlHostTest::storeSecret(const QByteArray& secret)
{
    const RealKeyringLock keyring;
    return runProgram(kelvra::test::kelvraSystemProgram(), { QStringLiteral("--set-remote-control-secret") }, secret + "\n");
}

void RemoteControlHostTest::startEngine()
{
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);
}

RemoteServer RemoteControlHostTest::server(const QString& secret) const
{
    RemoteServer remote;
    remote.id = 1;
    remote.url = RemoteServer::validateURL(QStringLiteral("127.0.0.1:%1").arg(m_port));
    remote.secret = secret;
    return remote;
}

} // namespace kelvra::test
