#include "Library/core/Sha256.h"

// The one-call digest of OpenSSL 3 is marked as superseded by its provider interface, but
// that interface loads the library's configuration and providers on first use, which the
// program's start would pay for its first digest; the direct digest needs neither. The
// library itself is loaded anyway (the ZIP library links it).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace kelvra::Sha256 {

// Every configuration built is hashed, and Qt's portable implementation was a sixth of
// building one; OpenSSL's uses the processor's SHA instructions where there are any.
QByteArray digest(QByteArrayView data)
{
    QByteArray result(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), size_t(data.size()), reinterpret_cast<unsigned char*>(result.data()));
    return result;
}

QString hex(QByteArrayView data) { return QString::fromLatin1(digest(data).toHex()); }

} // namespace kelvra::Sha256
