/*
 * Produces short-lived TLS files for tests by running the openssl command line, one child process
 * at a time. The certificate maker first writes the extension file, then chains three openssl runs
 * through the process helper. Each run reads files that the earlier ones left in the same folder,
 * so their order is fixed and the first failure ends the chain.
 */
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>

#include <iostream>

namespace kelvra::test {

bool runToSuccess(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    // Also false when the program never started or is still running after 30 seconds.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return true;
    }
    std::cerr << program.toStdString() << " failed (exit " << process.exitCode() << "): " << process.readAllStandardError().toStdString() << "\n";
    return false;
}

bool makeCertificates(const QString& folder, CertificateKey key)
{
    const auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    QFile extensions(path("san.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        return false;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closing flushes the text to disk before the last openssl run reads it.
    extensions.close();
    const QStringList keyOptions = key == CertificateKey::ec ? QStringList { "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" }
                                                             : QStringList { "rsa:2048" };
    const QString openssl = QStringLiteral("openssl");
    // The -x509 run signs itself and becomes the CA, while the second yields only a request for
    // the third to sign. -nodes leaves the keys unencrypted, so openssl asks for no passphrase.
    return runToSuccess(openssl, QStringList { "req", "-x509", "-newkey" } + keyOptions
                                     + QStringList { "-nodes", "-days", "2", "-subj", "/CN=Kelvra Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem") })
        && runToSuccess(openssl, QStringList { "req", "-newkey" } + keyOptions
                                     + QStringList { "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"), "-out", path("server.csr") })
        && runToSuccess(openssl, { "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                                     "-CAcreateserial", "-days", "2", "-extfile", path("san.ext"), "-out", path("server.pem") });
}

} // namespace kelvra::test
