#pragma once
// Throwaway TLS material for tests of remote control: a CA and a certificate for 127.0.0.1
// signed by it, made with the openssl command.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvra::test {

// Runs `program` with `arguments`, `input` on its standard input; true when it ended with 0
// (else what it wrote to standard error goes to the test's).
bool runToSuccess(const QString& program, const QStringList& arguments, const QByteArray& input = {});

enum class CertificateKey { ec, rsa };

// Writes ca.pem, ca.key, server.pem and server.key into `folder`, with keys of the given kind.
bool makeCertificates(const QString& folder, CertificateKey key = CertificateKey::ec);

} // namespace kelvra::test
