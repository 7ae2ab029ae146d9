/*
 * Checks how one block becomes the text of a QR code and how a scanned text becomes a block again.
 * toBinary() lays out the fields, and frameText() puts their Base64 form behind a page address and
 * a hash. fromScannedText() undoes both and also refuses a block that isPlausible() rejects,
 * whereas fromBinary() alone looks no further than the lengths. That last check keeps ordinary QR
 * codes from being taken for blocks. Most cases start from plausibleBlock() and alter the fields
 * they are about.
 */
#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "tests/qr/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kelvra {
namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The values fit each other: with k = 3 and 3 bytes of data, bytes must be above 2 · 3 = 6 and at
// most 3 · 3 = 9, and 7 is. Both indices are below 3. The checksum is the one from the checksum
// test, not computed from this data, and the block counts as plausible all the same.
EncodedBlock plausibleBlock()
{
    EncodedBlock block;
    block.indices = { 2, 0 };
    block.data = hex("010203");
    block.k = 3;
    block.bytes = 7;
    block.checksum = 0xCBF43925;
    return block;
}

TEST(EncodedBlock, ChecksumIsCrc32XoredWithSliceCount)
{
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits. XOR with 3 turns the
    // last byte from 0x26 into 0x25. Empty data has a CRC of 0, so the result is then the second
    // argument itself.
    EXPECT_EQ(blockChecksum("123456789", 0), 0xCBF43926u);
    EXPECT_EQ(blockChecksum("123456789", 3), 0xCBF43925u);
    EXPECT_EQ(blockChecksum("", 0), 0u);
    EXPECT_EQ(blockChecksum("", 0x12345678), 0x12345678u);
}

TEST(EncodedBlock, BinaryFormIsLittleEndianWordsThenData)
{
    // Six words come first: the index count 2, the indices 2 and 0, then k, bytes and the
    // checksum, whose bytes 25 39 F4 CB show the order. The data has no length of its own and is
    // whatever follows, so the total is 24 + 3 = 27 bytes.
    const QByteArray binary = plausibleBlock().toBinary();
    EXPECT_EQ(binary, hex("02000000"
                          "02000000"
                          "00000000"
                          "03000000"
                          "07000000"
                          "2539F4CB"
                          "010203"));
    const auto parsed = EncodedBlock::fromBinary(binary);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, plausibleBlock());
    EXPECT_EQ(parsed->indices, (std::vector<qint64> { 2, 0 }));
}

// Without indices the header is four words, 16 bytes; each index adds 4, so two of them need 24
// and 23 are refused. In the last case the size computed in 32 bits would be 0xFFFFFFFF · 4 + 16,
// which wraps to 12 and would wrongly fit into the 44 bytes given.
TEST(EncodedBlock, BinaryParseNeedsOnlyTheHeader)
{
    EXPECT_FALSE(EncodedBlock::fromBinary(QByteArray(15, '\0')));

    const auto empty = EncodedBlock::fromBinary(QByteArray(16, '\0'));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->indices.empty());
    EXPECT_TRUE(empty->data.isEmpty());

    QByteArray twoIndices = hex("02000000") + QByteArray(19, '\0');
    EXPECT_FALSE(EncodedBlock::fromBinary(twoIndices)) << "23 bytes";
    twoIndices.append('\0');
    const auto parsed = EncodedBlock::fromBinary(twoIndices);
    ASSERT_TRUE(parsed) << "24 bytes";
    EXPECT_EQ(parsed->indices.size(), 2u);
    EXPECT_TRUE(parsed->data.isEmpty());

    // An index count near 2^32 must not wrap the length check.
    EXPECT_FALSE(EncodedBlock::fromBinary(hex("FFFFFFFF") + QByteArray(40, '\0')));
}

TEST(EncodedBlock, FrameTextIsDecoderPageHashAndPaddedBase64)
{
    const QString text = QRSImageGenerator::frameText(plausibleBlock());
    const QString base64 = QStringLiteral("AgAAAAIAAAAAAAAAAwAAAAcAAAAlOfTLAQID");
    EXPECT_EQ(text, qrsDecoderPageURL() + QLatin1Char('#') + base64);
    EXPECT_TRUE(qrsDecoderPageURL().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(qrsDecoderPageURL().endsWith(QLatin1Char('/')));
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()), plausibleBlock().toBinary());

    // One index makes 20 bytes of words, and 2 of data make 22. That is one byte more than a
    // multiple of three, so the Base64 text ends in padding, which the 27 bytes above do not need.
    const QString padded = QRSImageGenerator::frameText(EncodedBlock { { 0 }, "ab", 1, 2, 0 });
    EXPECT_TRUE(padded.endsWith(QLatin1String("=")));
}

TEST(EncodedBlock, ScannedTextsWithOrWithoutTheAddressGiveTheSameBlock)
{
    const EncodedBlock block = plausibleBlock();
    const QString frame = QRSImageGenerator::frameText(block);
    const QString base64 = frame.mid(frame.indexOf(QLatin1Char('#')) + 1);
    // The page address does not matter, only that the text starts with one. It ends at the first
    // hash; a later hash, a line break or a space is skipped as not belonging to Base64. Without
    // an address even the first hash is skipped, as in the variant split after ten characters.
    const QString variants[] = {
        frame,
        base64,
        QStringLiteral("https://elsewhere.example/page#") + base64,
        base64.left(10) + QLatin1Char('#') + base64.mid(10),
        frame.left(frame.size() - 8) + QLatin1String("#\n ") + frame.right(8),
        base64.chopped(base64.count(QLatin1Char('='))),
    };
    for (const QString& text : variants) {
        const auto parsed = EncodedBlock::fromScannedText(text);
        ASSERT_TRUE(parsed) << text.toStdString();
        EXPECT_EQ(*parsed, block) << text.toStdString();
    }
    // Only a lower-case "http" marks an address; otherwise the whole text is Base64.
    EXPECT_FALSE(EncodedBlock::fromScannedText(QStringLiteral("HTTPS://qrs.example/#") + base64));
}

TEST(EncodedBlock, PlausibilityBoundsEveryField)
{
    // The limits are tested on both sides: bytes of 7 and 9 pass while 6 and 10 fail, and k of
    // 20000 passes while 20001 fails. In the last case 19979 · 840 = 16782360 and 19980 · 840 =
    // 16783200 enclose 16783000, so the fields agree with each other and the total size alone is
    // refused.
    const struct {
        const char* name;
        EncodedBlock block;
        bool plausible;
    } cases[] = {
        { "as sent", plausibleBlock(), true },
        { "no indices", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.indices.clear(); }), true },
        { "bytes at k·L", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.bytes = 9; }), true },
        { "bytes just above (k−1)·L", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.bytes = 7; }), true },
        { "largest k", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.k = 20000; b.bytes = 20000 * 3; }), true },
        { "k zero", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.k = 0; b.indices.clear(); b.bytes = 0; }), false },
        { "k above the bound", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.k = 20001; b.bytes = 20001 * 3; }), false },
        { "index at k", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.indices = { 3 }; }), false },
        { "repeated index", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.indices = { 1, 1 }; }), false },
        { "no data", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.data.clear(); }), false },
        { "bytes at (k−1)·L", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.bytes = 6; }), false },
        { "bytes above k·L", test::changed(plausibleBlock(), [](EncodedBlock& b) { b.bytes = 10; }), false },
        { "more than the payload bound",
          test::changed(plausibleBlock(), [](EncodedBlock& b) { b.k = 19980; b.data = QByteArray(840, 'x'); b.bytes = 16783000; }),
          false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.block.isPlausible(), c.plausible) << c.name;
        // The same verdict must come out of the scanning path, which shows that it applies the
        // plausibility check after parsing.
        const auto scanned = EncodedBlock::fromScannedText(QString::fromLatin1(c.block.toBinary().toBase64()));
        EXPECT_EQ(scanned.has_value(), c.plausible) << c.name;
    }
}

TEST(EncodedBlock, PlainQrCodesAreNotTakenForFrames)
{
    const QString plainTexts[] = {
        QStringLiteral("https://example.com/"),
        QStringLiteral("https://example.com/#section"),
        QStringLiteral("http://example.com/download?id=42#top"),
        QStringLiteral("hello world"),
        QStringLiteral("WIFI:S:home;T:WPA;P:correct horse battery staple;;"),
        QStringLiteral("remote-profile://import?name=Work&url=https%3A%2F%2Fexample.com%2Fp.json"),
        QString(),
        QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="),
    };
    for (const QString& text : plainTexts) {
        EXPECT_FALSE(EncodedBlock::fromScannedText(text)) << text.toStdString();
    }
    // Sixteen bytes are enough for a header, so length alone does not refuse the noise. The first
    // word is read as the index count, and the longest noise, 715 bytes, has room for 174 indices
    // (174 · 4 + 16 = 712), so a random 32-bit count hardly ever fits.
    for (int trial = 0; trial < 2000; ++trial) {
        QByteArray noise(16 + trial % 700, '\0');
        for (char& c : noise) {
            c = char(QRandomGenerator::global()->bounded(256));
        }
        ASSERT_FALSE(EncodedBlock::fromScannedText(QString::fromLatin1(noise.toBase64())));
    }
}

} // namespace
} // namespace kelvra
