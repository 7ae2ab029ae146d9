#pragma once
// SHA-256 digests as lower-case hexadecimal text.

#include <QByteArrayView>
#include <QString>

namespace kelvra::Sha256 {

QString hex(QByteArrayView data);
QByteArray digest(QByteArrayView data);

} // namespace kelvra::Sha256
