#include "Library/core/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kelvra::Sha256 {
namespace {

// Every configuration built is hashed, and Qt's portable implementation was a sixth of
// building one; OpenSSL's uses the processor's SHA instructions where there are any. The
// algorithm is fetched once: an implicit fetch on every call costs more than a short digest.
const EVP_MD* algorithm()
{
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!fetched) {
        throw std::runtime_error("OpenSSL offers no SHA-256");
    }
    return fetched;
}

} // namespace

QByteArray digest(QByteArrayView data)
{
    QByteArray result(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char*>(result.data()), &length, algorithm(), nullptr)
        || length != 32) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return result;
}

QString hex(QByteArrayView data) { return QString::fromLatin1(digest(data).toHex()); }

} // namespace kelvra::Sha256
