#include "ApplicationLibrary/qr/LenientBase64.h"

#include <array>

namespace kelvra::LenientBase64 {
namespace {

constexpr std::array<signed char, 128> sextets = [] {
    std::array<signed char, 128> table {};
    table.fill(-1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[size_t(alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}();

} // namespace

// One pass, filtering and decoding together: filtering into a copy and decoding that was
// half of reading a frame. A partial group at the end gives its whole bytes; its spare bits
// are dropped, as Qt's decoder drops them.
std::optional<QByteArray> decode(QStringView text)
{
    QByteArray bytes(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* cursor = bytes.data();
    quint32 bits = 0;
    int pending = 0;
    qsizetype kept = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int sextet = u < 128 ? sextets[u] : -1;
        if (sextet < 0) {
            continue;
        }
        ++kept;
        bits = (bits << 6) | quint32(sextet);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *cursor++ = static_cast<char>(bits >> pending);
            bits &= (1u << pending) - 1;
        }
    }
    if (kept % 4 == 1) {
        return std::nullopt;
    }
    bytes.truncate(cursor - bytes.constData());
    return bytes;
}

} // namespace kelvra::LenientBase64
