#pragma once
// One fountain-coded block of an animated QR stream: the XOR of a few equal-sized slices
// of the payload, with the stream's slice count, length and checksum, so that a receiver
// can start from any frame.
//
// Binary form, every integer unsigned 32-bit little-endian: n, n indices, k, bytes,
// checksum, then the data up to the end.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace kelvra {

struct EncodedBlock {
    // Bounds a receiver holds every stream to; a sender never comes near them.
    static constexpr qint64 maxSliceCount = 20000;
    static constexpr qint64 maxPayloadBytes = 16 * 1024 * 1024;

    std::vector<qint64> indices;
    QByteArray data;
    qint64 k = 0;
    qint64 bytes = 0;
    quint32 checksum = 0;

    QByteArray toBinary() const;
    // Any byte string of the binary form's shape, with nothing checked beyond its lengths.
    static std::optional<EncodedBlock> fromBinary(QByteArrayView binary);
    // A frame text (the decoder-page address, "#", Base64) or the bare Base64 part of one;
    // only a block that isPlausible(), so that a plain QR code is not taken for a frame.
    static std::optional<EncodedBlock> fromScannedText(const QString& text);

    // Whether the block can belong to a stream at all: 1 ≤ k ≤ maxSliceCount, data present,
    // distinct indices below k, and a byte count in ((k − 1) · L, k · L] within the bounds.
    bool isPlausible() const;

    bool operator==(const EncodedBlock&) const = default;
};

// The stream checksum: the CRC-32 (the one of zlib and IEEE 802.3) of the payload before
// compression, XORed with the slice count.
quint32 blockChecksum(QByteArrayView data, qint64 k);

// XORs `source` into `target` over the shorter of the two lengths; `target` keeps its length.
void xorInPlace(QByteArray& target, QByteArrayView source);

} // namespace kelvra
