#include "Library/core/Sha256.h"

#include <QCryptographicHash>

namespace kelvra::Sha256 {

QByteArray digest(QByteArrayView data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }

QString hex(QByteArrayView data) { return QString::fromLatin1(digest(data).toHex()); }

} // namespace kelvra::Sha256
