#include "Library/core/Sha256.h"

// OpenSSL 3's one-call SHA256() goes through its provider interface, which on first use
// loads the library's configuration and every provider: several milliseconds and 3 MiB of
// resident pages at the program's start for its first digest (the account's owner ID). The
// context functions, marked as superseded, still call the block function directly.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace kelvra::Sha256 {

// Every configuration built is hashed, and Qt's portable implementation was a sixth of
// building one; OpenSSL's uses the processor's SHA instructions where there are any.
QByteArray digest(QByteArrayView data)
{
    QByteArray result(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data.data(), size_t(data.size()));
    SHA256_Final(reinterpret_cast<unsigned char*>(result.data()), &context);
    return result;
}

QString hex(QByteArrayView data) { return QString::fromLatin1(digest(data).toHex()); }

} // namespace kelvra::Sha256
