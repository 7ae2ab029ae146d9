#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace kelvra::ZlibCodec {

namespace {

constexpr int windowBits = 15;
constexpr int memoryLevel = 8;

bool fitsOneCall(qsizetype length) { return quint64(length) <= std::numeric_limits<uInt>::max(); }

Bytef* bytesOf(QByteArrayView input) { return reinterpret_cast<Bytef*>(const_cast<char*>(input.data())); }

// Inflate's output grows from four times the input by doubling, never past the bound.
qsizetype nextCapacity(qsizetype current, qsizetype inputSize, qsizetype maxOutput)
{
    const qsizetype wanted = current == 0 ? inputSize * 4 : current * 2;
    return std::min(std::max<qsizetype>(wanted, 1), maxOutput);
}

} // namespace

std::optional<QByteArray> deflate(QByteArrayView input)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    const uLong bound = deflateBound(&stream, uLong(input.size()));
    if (!fitsOneCall(input.size()) || !fitsOneCall(qsizetype(bound))) {
        deflateEnd(&stream);
        return std::nullopt;
    }
    QByteArray output(qsizetype(bound), '\0');
    stream.next_in = bytesOf(input);
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = ::deflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    output.truncate(qsizetype(produced));
    return output;
}

std::optional<QByteArray> inflate(QByteArrayView input, qsizetype maxOutput)
{
    if (input.isEmpty() || !fitsOneCall(input.size()) || maxOutput < 1) {
        return std::nullopt;
    }
    z_stream stream {};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = bytesOf(input);
    stream.avail_in = uInt(input.size());
    // One byte of room past the bound tells a stream of exactly maxOutput bytes from a longer one.
    const qsizetype capacityLimit = maxOutput + 1;
    // The output grows in a buffer kept for the thread and is copied out at its exact size:
    // a fresh buffer of up to twice the output, given back to the system after every call,
    // cost more in page faults than inflating (a QR profile is inflated once per frame set).
    // Never zero-filled: inflate writes every byte that is kept.
    thread_local QByteArray scratch;
    constexpr qsizetype keptScratch = 1 << 20;
    if (const qsizetype first = nextCapacity(0, input.size(), capacityLimit); scratch.size() < first) {
        scratch.resize(first);
    }
    qsizetype produced = 0;
    std::optional<QByteArray> result;
    while (true) {
        const qsizetype space = std::min<qsizetype>(scratch.size() - produced, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(scratch.data() + produced);
        stream.avail_out = uInt(space);
        const int status = ::inflate(&stream, Z_NO_FLUSH);
        produced += space - qsizetype(stream.avail_out);
        if (status == Z_STREAM_END) {
            if (produced <= maxOutput) {
                result = QByteArray(scratch.constData(), produced);
            }
            break;
        }
        if (status != Z_OK) {
            break;
        }
        if (produced == scratch.size()) {
            if (scratch.size() >= capacityLimit) {
                break;
            }
            scratch.resize(std::max(nextCapacity(scratch.size(), input.size(), capacityLimit), produced + 1));
        }
    }
    inflateEnd(&stream);
    if (scratch.size() > keptScratch) {
        scratch = QByteArray();
    }
    return result;
}

} // namespace kelvra::ZlibCodec
