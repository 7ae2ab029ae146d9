/*
 * Checks a byte string by decoding each character and testing the resulting code point.
 */
#include "Library/core/Utf8.h"

namespace kelvra::Utf8 {

bool isValid(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            extra = 1; min = 0x80; code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; min = 0x800; code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; min = 0x10000; code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short fails here: E2 82 has n = 2 and extra = 2, so 0 + 2 >= 2.
        if (i + size_t(extra) >= n) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (cc & 0x3F);
        }
        // Bytes C0 80 decode to 0, below min 0x80, so the overlong form fails; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += size_t(extra) + 1;
    }
    return true;
}

} // namespace kelvra::Utf8
