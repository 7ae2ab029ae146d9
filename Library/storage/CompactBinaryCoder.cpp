/*
 * Turns ordered JSON records into CBOR bytes and back through nlohmann::json, with a structural
 * check in front of the decoding. decode first sends a Walker over the bytes; it builds nothing
 * and either moves its position forward or throws. The same bytes reach the library parser only
 * after the walk has ended exactly at the last byte. Library exceptions are rethrown as
 * CompactBinaryError, cannotEncode when writing and malformedData when reading.
 */
#include "Library/storage/CompactBinaryCoder.h"

#include "Library/core/Utf8.h"
#include "Library/storage/CompactBinaryError.h"

#include <cstdint>
#include <string_view>

namespace kelvra::CompactBinaryCoder {
namespace {

// The enumerators follow CBOR's major type numbers 0 to 7, because item() casts the top three
// header bits straight to Major; their order must not change.
enum Major : std::uint8_t { unsignedInteger = 0, negativeInteger, byteString, textString, array, map, tag, simple };

class Walker {
public:
    explicit Walker(QByteArrayView bytes) : m_bytes(bytes) {}

    void wholeInput()
    {
        item(0);
        if (m_position != m_bytes.size()) {
            throw CompactBinaryError::malformedData(QStringLiteral("bytes follow the record"));
        }
    }

private:
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    std::uint8_t byte()
    {
        if (remaining() < 1) {
            throw CompactBinaryError::malformedData(QStringLiteral("the data ends too early"));
        }
        return std::uint8_t(m_bytes[m_position++]);
    }

    // Values below 24 are the argument itself; 24 to 27 announce 1, 2, 4 or 8 big-endian bytes
    // after the header. Info 25 followed by 0x01 0x02 gives 258.
    std::uint64_t argument(std::uint8_t info)
    {
        if (info < 24) {
            return info;
        }
        int width = 0;
        switch (info) {
        case 24: width = 1; break;
        case 25: width = 2; break;
        case 26: width = 4; break;
        case 27: width = 8; break;
        case 31: throw CompactBinaryError::malformedData(QStringLiteral("indefinite lengths are not accepted"));
        default: throw CompactBinaryError::malformedData(QStringLiteral("a header uses a reserved value"));
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }

    // A claim of `count` parts of at least `perPart` bytes each must fit in what is left.
    void mustFit(std::uint64_t count, std::uint64_t perPart) const
    {
        // Dividing what is left, rather than multiplying the count, cannot overflow for a count
        // near 2^64. With 5 bytes left and 2 per pair the limit is 2, so a map claiming 3 pairs is
        // refused.
        if (count > std::uint64_t(remaining()) / perPart) {
            throw CompactBinaryError::malformedData(QStringLiteral("a length is larger than the data"));
        }
    }

    void item(int depth)
    {
        // The outermost item has depth 0, so an item at depth 16 still passes and one at 17
        // throws, which also bounds the recursion.
        if (depth > kMaximumDepth) {
            throw CompactBinaryError::malformedData(QStringLiteral("records are nested too deeply"));
        }
        const std::uint8_t initial = byte();
        // A header of 0x82 splits into major 4, an array, and info 2, its item count.
        const auto major = Major(initial >> 5);
        const std::uint8_t info = initial & 0x1f;
        // Handled before argument(), because under this major type info 25 to 27 announce
        // floating-point payloads, not lengths.
        if (major == simple) {
            simpleValue(info);
            return;
        }
        const std::uint64_t value = argument(info);
        switch (major) {
        case unsignedInteger:
        case negativeInteger:
            return;
        case byteString:
        case textString:
            // Must come before the view below is formed and the position moves, since both rely on
            // the claimed length lying inside the input.
            mustFit(value, 1);
            if (major == textString
                && !Utf8::isValid(std::string_view(m_bytes.data() + m_position, std::size_t(value)))) {
                throw CompactBinaryError::malformedData(QStringLiteral("a text is not valid UTF-8"));
            }
            m_position += qsizetype(value);
            return;
        case array:
            mustFit(value, 1);
            for (std::uint64_t i = 0; i < value; ++i) {
                item(depth + 1);
            }
            return;
        case map:
            // Keys are walked like other items; one that is not text is left for from_cbor to
            // refuse.
            mustFit(value, 2);
            for (std::uint64_t i = 0; i < value; ++i) {
                item(depth + 1);
                item(depth + 1);
            }
            return;
        case tag:
            throw CompactBinaryError::malformedData(QStringLiteral("tags are not accepted"));
        case simple:
            break;
        }
    }

    void simpleValue(std::uint8_t info)
    {
        switch (info) {
        case 20: // false
        case 21: // true
        case 22: // null
            return;
        // Half, single and double precision floats: the payload is skipped without looking at its
        // value.
        case 25:
            mustFit(2, 1);
            m_position += 2;
            return;
        case 26:
            mustFit(4, 1);
            m_position += 4;
            return;
        case 27:
            mustFit(8, 1);
            m_position += 8;
            return;
        default:
            throw CompactBinaryError::malformedData(QStringLiteral("a simple value is not accepted"));
        }
    }

    // A view without ownership, so the caller's bytes must outlive the walk. m_position stays
    // between 0 and the size.
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};

} // namespace

QByteArray encode(const nlohmann::ordered_json& record)
{
    try {
        const std::vector<std::uint8_t> bytes = nlohmann::ordered_json::to_cbor(record);
        // This constructor copies the bytes, so the result does not depend on the local vector.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const nlohmann::json::exception& error) {
        throw CompactBinaryError::cannotEncode(QString::fromUtf8(error.what()));
    }
}

nlohmann::ordered_json decode(QByteArrayView bytes)
{
    Walker(bytes).wholeInput();
    try {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // The two true arguments ask for the whole input to be consumed and for failures to be
        // thrown, which the catch below relies on.
        return nlohmann::ordered_json::from_cbor(begin, begin + bytes.size(), true, true,
            nlohmann::ordered_json::cbor_tag_handler_t::error);
    } catch (const nlohmann::json::exception& error) {
        throw CompactBinaryError::malformedData(QString::fromUtf8(error.what()));
    }
}

} // namespace kelvra::CompactBinaryCoder
