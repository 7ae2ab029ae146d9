/*
 * Checks the bytes that carry a file together with its name and content type. The lower layer is a
 * list of parts, each behind a four-byte big-endian length; the upper layer is a payload of
 * exactly two parts, a JSON header and the file's bytes. A broken list is reported as
 * invalidBuffer and an unusable header as invalidMeta, so the list is checked before the header is
 * looked at. The last test sends names, types and contents through both layers and back.
 */
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/MetaError.h"
#include "tests/qr/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kelvra {
namespace {

using MetaCode = MetaError::Code;

// Takes int so that values such as 0xff can be written in braces without a narrowing error; the
// cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

TEST(BinaryMeta, PartsAreBigEndianLengthPrefixedAndReadBack)
{
    // An empty part still takes four zero bytes for its length, which keeps it distinct from no
    // part at all.
    const QByteArray packed = BinaryMeta::packParts({ QByteArray("ab"), QByteArray() });
    EXPECT_EQ(packed, bytes({ 0, 0, 0, 2, 0x61, 0x62, 0, 0, 0, 0 }));
    EXPECT_EQ(BinaryMeta::unpackParts(packed), (QList<QByteArray> { QByteArray("ab"), QByteArray() }));

    EXPECT_TRUE(BinaryMeta::packParts({}).isEmpty());
    EXPECT_TRUE(BinaryMeta::unpackParts(QByteArray()).isEmpty());

    // A length of 300 is 1 · 256 + 44, so it fills two bytes, 1 and 0x2c, and shows their order,
    // which a length under 256 shows less fully.
    const QByteArray big(300, 'x');
    const QByteArray packedBig = BinaryMeta::packParts({ big });
    EXPECT_EQ(packedBig.left(4), bytes({ 0, 0, 1, 0x2c }));
    EXPECT_EQ(BinaryMeta::unpackParts(packedBig), QList<QByteArray> { big });
}

TEST(BinaryMeta, MalformedPartListsAreInvalidBuffers)
{
    const QByteArray wellFormed = BinaryMeta::packParts({ QByteArray("ab"), QByteArray("cde") });
    // Good parts in front do not excuse a bad tail. One or three stray bytes are too few for a
    // length, and a length of 5 with 2 bytes left runs past the end. The length 0xffffffff must
    // not pass as a negative number or wrap in a sum.
    const struct {
        const char* name;
        QByteArray input;
    } cases[] = {
        { "one stray byte", wellFormed + bytes({ 0 }) },
        { "three stray bytes", wellFormed + bytes({ 0, 0, 0 }) },
        { "length past the end after good parts", wellFormed + bytes({ 0, 0, 0, 5, 1, 2 }) },
        { "huge length", bytes({ 0xff, 0xff, 0xff, 0xff, 1 }) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::errorCodeOf<MetaError>([&] { BinaryMeta::unpackParts(c.input); }), MetaCode::invalidBuffer) << c.name;
    }
}

TEST(BinaryMeta, PayloadsNeedExactlyTwoPartsAndATextHeader)
{
    // In "truncated" the last part announces 3 bytes and 2 are left, so the list fails before its
    // sound header matters. The byte 0xff never occurs in UTF-8, so that header cannot be text.
    const struct {
        const char* name;
        QByteArray payload;
        MetaCode expected;
    } cases[] = {
        { "empty", QByteArray(), MetaCode::invalidBuffer },
        { "one part", BinaryMeta::packParts({ "{}" }), MetaCode::invalidBuffer },
        { "three parts", BinaryMeta::packParts({ "{}", "a", "b" }), MetaCode::invalidBuffer },
        { "truncated", BinaryMeta::packParts({ "{}", "abc" }).chopped(1), MetaCode::invalidBuffer },
        { "header not JSON", BinaryMeta::packParts({ "not json", "a" }), MetaCode::invalidMeta },
        { "header not an object", BinaryMeta::packParts({ "[]", "a" }), MetaCode::invalidMeta },
        { "filename a number", BinaryMeta::packParts({ R"({"filename":3})", "a" }), MetaCode::invalidMeta },
        { "contentType an object", BinaryMeta::packParts({ R"({"contentType":{}})", "a" }), MetaCode::invalidMeta },
        { "header not UTF-8", BinaryMeta::packParts({ "{\"filename\":\"\xff\"}", "a" }), MetaCode::invalidMeta },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::errorCodeOf<MetaError>([&] { BinaryMeta::readFileHeaderMeta(c.payload); }), c.expected) << c.name;
    }
}

TEST(BinaryMeta, HeaderMembersAreOptionalAndUnknownOnesIgnored)
{
    const auto empty = BinaryMeta::readFileHeaderMeta(BinaryMeta::packParts({ "{}", "" }));
    EXPECT_FALSE(empty.filename.has_value());
    EXPECT_EQ(empty.contentType, QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(empty.file.isEmpty());

    // A null filename counts as absent. The member "size" is ignored: it says 9 while the body has
    // 4 bytes, and the whole body is still returned.
    const auto full = BinaryMeta::readFileHeaderMeta(BinaryMeta::packParts(
        { R"({"size":9,"contentType":"text/plain","filename":null})", "body" }));
    EXPECT_FALSE(full.filename.has_value());
    EXPECT_EQ(full.contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(full.file, QByteArray("body"));
}

TEST(BinaryMeta, HeaderIsCompactJsonWithoutAbsentMembers)
{
    // The absent content type is left out of the header and not written as null. The slash appears
    // escaped in the header, which JSON allows and which reads back as a plain slash.
    const QByteArray payload = BinaryMeta::appendFileHeaderMeta("xyz", QStringLiteral("a/b.bpf"), std::nullopt);
    const QList<QByteArray> parts = BinaryMeta::unpackParts(payload);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QByteArray(R"({"filename":"a\/b.bpf"})"));
    EXPECT_EQ(parts[1], QByteArray("xyz"));
}

TEST(BinaryMeta, WhatIsWrittenReadsBackUnchanged)
{
    // std::nullopt and an empty name are separate cases: an optional without a value does not
    // equal one holding an empty string, so an empty name must come back as present.
    const std::optional<QString> names[] = { std::nullopt, QString(), QStringLiteral("Büro \"VPN\"/../x.bpf"),
                                             QStringLiteral("名前 🎉.bpf") };
    const std::optional<QString> types[] = { std::nullopt, QStringLiteral("application/octet-stream"),
                                             QStringLiteral("text/x-\u00e9") };
    for (int size : { 0, 1, 4096 }) {
        QByteArray file(size, '\0');
        // fillRange() writes whole 32-bit words, so the count is rounded down: 4096 bytes take
        // 1024 words, while sizes 0 and 1 take none and nothing is written past the end.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(file.data()), size / 4);
        for (const auto& name : names) {
            for (const auto& type : types) {
                const auto read = BinaryMeta::readFileHeaderMeta(BinaryMeta::appendFileHeaderMeta(file, name, type));
                EXPECT_EQ(read.file, file);
                EXPECT_EQ(read.filename, name);
                // An absent type is the one thing that does not come back as given; the reader
                // puts the default in its place.
                EXPECT_EQ(read.contentType, type.value_or(QStringLiteral("application/octet-stream")));
            }
        }
    }
}

} // namespace
} // namespace kelvra
