#pragma once
// In-memory deflate and inflate in the zlib format (window bits 15, default level, memory
// level 8, default strategy), as the animated QR stream carries its payload.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelvra::ZlibCodec {

// Nothing when zlib refuses or the input does not fit one deflate call.
std::optional<QByteArray> deflate(QByteArrayView input);

// Nothing when the input is no complete zlib stream or would inflate to more than
// `maxOutput` bytes.
std::optional<QByteArray> inflate(QByteArrayView input, qsizetype maxOutput);

} // namespace kelvra::ZlibCodec
