#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace kelvra::test {

bool runToSuccess(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeCertificates(const QString& folder)
{
    const auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    QFile extensions(path("san.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        return false;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    const QString openssl = QStringLiteral("openssl");
    return runToSuccess(openssl, { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                     "/CN=Kelvra Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem") })
        && runToSuccess(openssl, { "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                                     "-keyout", path("server.key"), "-out", path("server.csr") })
        && runToSuccess(openssl, { "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                                     "-CAcreateserial", "-days", "2", "-extfile", path("san.ext"), "-out", path("server.pem") });
}

} // namespace kelvra::test
