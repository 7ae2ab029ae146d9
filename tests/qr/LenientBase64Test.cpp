// The one-pass decoder of frame text agrees with filtering the alphabet out and decoding it
// with Qt, for every length (every partial group) and with characters to skip anywhere.

#include "ApplicationLibrary/qr/LenientBase64.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// The reference result: slow and plain, with Qt doing the decoding, so that it shares no logic
// with the one-pass version.
std::optional<QByteArray> filteredThroughQt(const QString& text)
{
    QByteArray alphabetOnly;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/') {
            alphabetOnly.append(char(u));
        }
    }
    // A lone last character carries 6 bits, less than a byte, so the text is refused. Two left
    // over give one byte and three give two.
    if (alphabetOnly.size() % 4 == 1) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(alphabetOnly, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(decoded.decoded) : std::nullopt;
}

TEST(LenientBase64, AgreesWithQtOnFilteredText)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // Includes '-' and '_' of the URL-safe alphabet, which must be skipped and not decoded, and
    // characters beyond one byte.
    const QString skipped = QStringLiteral("=\n -_#é\u0100\u4E00");
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(25);
    for (int length = 0; length < 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            QString text;
            for (int i = 0; i < length; ++i) {
                const bool skip = random.bounded(5) == 0;
                const QString& from = skip ? skipped : alphabet;
                text.append(from.at(random.bounded(from.size())));
            }
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(LenientBase64::decode(text), filteredThroughQt(text));
        }
    }
    // Seven characters carry 42 bits: five bytes and two spare bits.
    EXPECT_EQ(LenientBase64::decode(QStringLiteral("aGVsbG8=")), QByteArray("hello"));
}

} // namespace
} // namespace kelvra
