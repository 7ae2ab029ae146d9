/*
 * Walks the UTF-8 bytes of the text once and joins the two hexValue digits of each escape into one
 * byte. Validity is checked only at the end, because one character may span several escapes, as in
 * "%C3%A9".
 */
#include "Library/core/PercentDecoding.h"

#include "Library/core/Utf8.h"

namespace kelvra::PercentDecoding {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

QString decodeOrKeep(const QString& text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded.append(encoded[i]);
            continue;
        }
        // Two digits must follow the sign: "50%2" has four bytes and its sign at index 2, so it is
        // returned unchanged.
        if (i + 2 >= encoded.size()) {
            return text;
        }
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            return text;
        }
        decoded.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!Utf8::isValid(decoded)) {
        return text;
    }
    return QString::fromUtf8(decoded);
}

} // namespace kelvra::PercentDecoding
