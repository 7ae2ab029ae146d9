#pragma once
// The Base64 of a scanned frame text: characters outside the standard alphabet (padding,
// line breaks, a scanner's extra characters) are skipped, and the rest decoded.

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace kelvra::LenientBase64 {

// Empty when the alphabet characters leave a lone trailing one, which cannot carry a byte.
std::optional<QByteArray> decode(QStringView text);

} // namespace kelvra::LenientBase64
