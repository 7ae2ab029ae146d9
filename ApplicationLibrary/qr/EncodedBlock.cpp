/*
 * Converts fountain blocks to and from their binary form, and judges whether a scanned text holds
 * a believable one. A scanned text passes through Base64 decoding, fromBinary for the layout, and
 * isPlausible for the values. The checksum and XOR helpers at the end work on raw bytes and keep
 * no state.
 */
#include "ApplicationLibrary/qr/EncodedBlock.h"

#include "ApplicationLibrary/qr/LenientBase64.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace kelvra {

namespace {

constexpr qsizetype wordSize = 4;
// The four words present in every block are n, k, bytes and checksum, so this is also the size of
// a block with no indices and no data.
constexpr qsizetype fixedHeaderSize = 4 * wordSize;

void appendWord(QByteArray& out, qint64 value)
{
    char word[wordSize];
    qToLittleEndian(quint32(value), word);
    out.append(word, wordSize);
}

quint32 wordAt(QByteArrayView binary, qsizetype offset)
{
    return qFromLittleEndian<quint32>(binary.data() + offset);
}

// The largest transmitted form: a payload at the bound, deflated without any gain.
qint64 maxTransmittedBytes() { return qint64(compressBound(uLong(EncodedBlock::maxPayloadBytes))); }

} // namespace

QByteArray EncodedBlock::toBinary() const
{
    QByteArray out;
    out.reserve(fixedHeaderSize + wordSize * qsizetype(indices.size()) + data.size());
    appendWord(out, qint64(indices.size()));
    for (qint64 index : indices) {
        appendWord(out, index);
    }
    appendWord(out, k);
    appendWord(out, bytes);
    appendWord(out, checksum);
    out.append(data);
    return out;
}

std::optional<EncodedBlock> EncodedBlock::fromBinary(QByteArrayView binary)
{
    if (binary.size() < fixedHeaderSize) {
        return std::nullopt;
    }
    const quint64 n = wordAt(binary, 0);
    // Computed in 64 bits, so even the largest n cannot wrap. The check below ties n to the bytes
    // really present before reserve() uses it. With n = 2 the header is 24 bytes: k at 12, bytes
    // at 16, checksum at 20.
    const quint64 headerSize = quint64(fixedHeaderSize) + wordSize * n;
    if (quint64(binary.size()) < headerSize) {
        return std::nullopt;
    }
    EncodedBlock block;
    block.indices.reserve(n);
    for (quint64 i = 0; i < n; ++i) {
        block.indices.push_back(wordAt(binary, qsizetype(wordSize * (1 + i))));
    }
    const qsizetype tail = qsizetype(wordSize * (1 + n));
    block.k = wordAt(binary, tail);
    block.bytes = wordAt(binary, tail + wordSize);
    block.checksum = wordAt(binary, tail + 2 * wordSize);
    block.data = binary.sliced(qsizetype(headerSize)).toByteArray();
    return block;
}

std::optional<EncodedBlock> EncodedBlock::fromScannedText(const QString& text)
{
    QStringView kept(text);
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // The address has to go before decoding, because the lenient decoder would take its letters
    // for Base64 digits.
    if (text.startsWith(QLatin1String("http"), Qt::CaseSensitive) && hash >= 0) {
        kept = kept.sliced(hash + 1);
    }
    const std::optional<QByteArray> binary = LenientBase64::decode(kept);
    if (!binary) {
        return std::nullopt;
    }
    std::optional<EncodedBlock> block = fromBinary(*binary);
    if (!block || !block->isPlausible()) {
        return std::nullopt;
    }
    return block;
}

bool EncodedBlock::isPlausible() const
{
    const qint64 sliceSize = data.size();
    if (k < 1 || k > maxSliceCount || sliceSize < 1 || qint64(indices.size()) > k) {
        return false;
    }
    // The last slice may be partly filled but not empty: with k = 3 and slices of 100 bytes, 201
    // to 300 is accepted. The count is of transmitted bytes, hence the bound for deflated data.
    if (bytes <= (k - 1) * sliceSize || bytes > k * sliceSize || bytes > maxTransmittedBytes()) {
        return false;
    }
    // Sorting a copy leaves the block's own order alone and puts duplicates side by side. A slice
    // named twice would cancel itself out under XOR.
    std::vector<qint64> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty() && (sorted.front() < 0 || sorted.back() >= k)) {
        return false;
    }
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

quint32 blockChecksum(QByteArrayView data, qint64 k)
{
    // The inner call yields zlib's starting value. Empty data has a CRC of 0, so its checksum is
    // simply k.
    const uLong crc = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), size_t(data.size()));
    return quint32(crc) ^ quint32(k);
}

void xorInPlace(QByteArray& target, QByteArrayView source)
{
    // The non-const data() detaches a shared QByteArray, so other copies of the target keep their
    // bytes. XORing the same source in twice restores the target.
    char* out = target.data();
    const char* in = source.data();
    const qsizetype length = std::min(target.size(), source.size());
    for (qsizetype i = 0; i < length; ++i) {
        out[i] ^= in[i];
    }
}

} // namespace kelvra
