#pragma once
// The compact binary record coder: keyed records as CBOR (RFC 8949), with the keys in the
// order the record gives them.
//
// Decoding trusts nothing of the bytes. Before anything is built it walks the whole input
// once and refuses it (CompactBinaryError::malformed) unless it is exactly one data item:
// every length a header claims must fit in the bytes that are left (a string its bytes, an
// array one byte per item, a map two per pair), so nothing is ever reserved for more than the
// input can hold; text must be valid UTF-8; nesting stops at kMaximumDepth; indefinite
// lengths, tags, reserved and undefined simple values and trailing bytes are refused.

#include <QByteArray>
#include <QByteArrayView>

#include <nlohmann/json.hpp>

namespace kelvra::CompactBinaryCoder {

inline constexpr int kMaximumDepth = 16;

QByteArray encode(const nlohmann::ordered_json& record);
nlohmann::ordered_json decode(QByteArrayView bytes);

} // namespace kelvra::CompactBinaryCoder
