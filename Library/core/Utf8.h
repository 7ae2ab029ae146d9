#pragma once
// Strict UTF-8 validation (no overlongs, no surrogates, nothing above U+10FFFF).

#include <QByteArrayView>
#include <string_view>

namespace kelvra::Utf8 {

bool isValid(std::string_view bytes);
inline bool isValid(const std::string& bytes) { return isValid(std::string_view(bytes)); }
inline bool isValid(QByteArrayView bytes) { return isValid(std::string_view(bytes.data(), size_t(bytes.size()))); }

} // namespace kelvra::Utf8
