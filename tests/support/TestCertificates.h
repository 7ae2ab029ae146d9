#pragma once
// Throwaway TLS material for tests of remote control: a CA and a certificate for 127.0.0.1
// signed by it, made with the openssl command.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvra::test {

// Runs `program` with `arguments`, `input` on its standard input; true when it ended with 0.
bool runToSuccess(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// Writes ca.pem, ca.key, server.pem and server.key into `folder`.
bool makeCertificates(const QString& folder);

} // namespace kelvra::test
