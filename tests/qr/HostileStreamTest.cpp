// Hostile input for the stream receiver: every case must end in a clean refusal or the
// decode failure, never a crash, an overrun or unbounded memory. Run under
// AddressSanitizer as well (the suite is named so that it can be picked out).

#include "ApplicationLibrary/qr/DecoderError.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "tests/qr/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kelvra {
namespace {

using Code = DecoderError::Code;

// Feeds blocks until complete; answers the payload or the decoder's error.
std::variant<QByteArray, Code> decodeStream(const LubyTransformEncoder& encoder)
{
    // The budget of 50 draws per slice, plus 50 so that a tiny k still gets enough, keeps a stream
    // that cannot finish from looping for good. Running out is no special case: getDecoded then
    // throws and its code is returned. An error from addBlock is outside the try and fails the
    // calling test, since the encoder's own blocks must be accepted.
    LubyTransformDecoder decoder;
    for (int i = 0; i < 50 * encoder.k() + 50; ++i) {
        if (decoder.addBlock(encoder.drawBlock())) {
            break;
        }
    }
    try {
        return decoder.getDecoded();
    } catch (const DecoderError& error) {
        return error.code();
    }
}

// Four slices of 10 bytes hold 31 to 40 bytes, so 35 fits k = 4 and leaves 5 filler bytes in the
// last slice. The tests below change this block one property at a time, so its numbers must stay
// consistent with each other.
EncodedBlock validBlock()
{
    EncodedBlock block;
    block.indices = { 0, 2 };
    block.data = QByteArray(10, 'd');
    block.k = 4;
    block.bytes = 35;
    block.checksum = 99;
    return block;
}

TEST(HostileStream, ImpossibleBlocksAreRefusedAndChangeNothing)
{
    // Where a changed field would upset another, both are changed, so that the intended rule is
    // the one that refuses. For k = 4000000000 the byte count is 39999999991, which does need
    // 4000000000 slices of 10 bytes, leaving the bound on k as the reason. Byte counts 30 and 41
    // are the nearest values outside the range for four slices, and index 4 is the first past the
    // end.
    const struct {
        const char* name;
        EncodedBlock block;
    } cases[] = {
        { "k zero", test::changed(validBlock(), [](EncodedBlock& b) { b.k = 0; b.indices.clear(); b.bytes = 0; }) },
        { "k above the bound", test::changed(validBlock(), [](EncodedBlock& b) { b.k = 4000000000LL; b.bytes = 3999999999LL * 10 + 1; }) },
        { "index at k", test::changed(validBlock(), [](EncodedBlock& b) { b.indices = { 1, 4 }; }) },
        { "index far out", test::changed(validBlock(), [](EncodedBlock& b) { b.indices = { 0xFFFFFFFFLL }; }) },
        { "repeated index", test::changed(validBlock(), [](EncodedBlock& b) { b.indices = { 2, 0, 2 }; }) },
        { "bytes too small", test::changed(validBlock(), [](EncodedBlock& b) { b.bytes = 30; }) },
        { "bytes too large", test::changed(validBlock(), [](EncodedBlock& b) { b.bytes = 41; }) },
        { "no data", test::changed(validBlock(), [](EncodedBlock& b) { b.data.clear(); }) },
    };
    for (const auto& c : cases) {
        // A refused first block must not set the stream's shape, or it would lock out the genuine
        // blocks that follow. An unset meta and the noMeta error both show that nothing was kept.
        LubyTransformDecoder fresh;
        EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { fresh.addBlock(c.block); }), Code::invalidBlock) << c.name;
        EXPECT_FALSE(fresh.meta()) << c.name;
        EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { fresh.getDecoded(); }), Code::noMeta) << c.name;

        // The same blocks against a decoder that already has a stream: the refusal must come
        // before the block is counted, so the count stays at the one valid block.
        LubyTransformDecoder started;
        started.addBlock(validBlock());
        EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { started.addBlock(c.block); }), Code::invalidBlock) << c.name;
        EXPECT_EQ(started.encodedCount(), 1) << c.name;
    }
}

TEST(HostileStream, BlocksMustMatchTheFirstBlocksShape)
{
    // Each of these blocks is consistent in itself: 41 bytes in slices of 11 and 28 bytes in
    // slices of 9 both need four slices, and 45 bytes in slices of 10 need five. The checksum
    // stays at 99, because a differing one is reported as checksumMismatch instead.
    const struct {
        const char* name;
        EncodedBlock block;
    } cases[] = {
        { "longer data", test::changed(validBlock(), [](EncodedBlock& b) { b.data = QByteArray(11, 'd'); b.bytes = 41; }) },
        { "shorter data", test::changed(validBlock(), [](EncodedBlock& b) { b.data = QByteArray(9, 'd'); b.bytes = 28; }) },
        { "other k", test::changed(validBlock(), [](EncodedBlock& b) { b.k = 5; b.bytes = 45; }) },
        { "other byte count", test::changed(validBlock(), [](EncodedBlock& b) { b.bytes = 36; }) },
    };
    for (const auto& c : cases) {
        // Without this check a case could be refused for being impossible, and the comparison with
        // the first block would go untested.
        ASSERT_TRUE(c.block.isPlausible()) << c.name;
        LubyTransformDecoder decoder;
        decoder.addBlock(validBlock());
        EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { decoder.addBlock(c.block); }), Code::invalidBlock) << c.name;
        EXPECT_EQ(decoder.encodedCount(), 1) << c.name;
    }
}

TEST(HostileStream, TruncatedFramesNeverYieldAWrongPayload)
{
    const QByteArray payload = test::makePayload(3000, test::PayloadKind::random);
    const LubyTransformEncoder encoder(payload, 200, true);
    LubyTransformDecoder decoder;
    // Even frames go in whole and odd ones cut, so about 20 whole frames per slice remain to
    // finish the stream. Frame 0 is whole, which lets a true block set the shape. The loop does
    // not stop on completion, so late and damaged blocks also reach a finished decoder.
    for (int frame = 0; frame < 40 * encoder.k(); ++frame) {
        const QString text = QRSImageGenerator::frameText(encoder.drawBlock());
        // The cut keeps between 1 and all of the characters: bounded(n) gives 0 to n - 1, and the
        // 1 added rules out an empty text.
        const QString cut = text.left(QRandomGenerator::global()->bounded(int(text.size())) + 1);
        const auto block = EncodedBlock::fromScannedText(frame % 2 ? cut : text);
        if (!block) {
            continue;
        }
        try {
            // A cut text may still parse as a block with shorter data. The decoder must then
            // refuse it by its shape, and any other error code fails the test.
            decoder.addBlock(*block);
        } catch (const DecoderError& error) {
            EXPECT_EQ(error.code(), Code::invalidBlock);
        }
    }
    EXPECT_EQ(decoder.getDecoded(), payload);
}

TEST(HostileStream, ScannedTextWithAHugeSliceCountIsNoBlock)
{
    // Both fields take the largest unsigned 32-bit value. The block is tried twice, once as frame
    // text and once handed straight to addBlock, because the decoder must refuse it without
    // relying on the parser.
    EncodedBlock huge = validBlock();
    huge.k = 0xFFFFFFFFLL;
    huge.bytes = 0xFFFFFFFFLL;
    EXPECT_FALSE(EncodedBlock::fromScannedText(QRSImageGenerator::frameText(huge)));
    LubyTransformDecoder decoder;
    EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { decoder.addBlock(huge); }), Code::invalidBlock);
}

TEST(HostileStream, ZlibBombEndsInTheDecodeFailure)
{
    // 17 MiB of zeros deflate to about 17 KB, and inflating them would pass the bound.
    const QByteArray bomb(17 * 1024 * 1024, '\0');
    // The compressed form is checked to be small first, so the stream itself is short and the
    // failure has to come from inflating. The checksum covers the original zeros, so the deflated
    // bytes do not match it either when taken raw, and checksumMismatch is what remains.
    const LubyTransformEncoder encoder(bomb, 1000, true);
    ASSERT_LT(encoder.bytes(), 100000);
    const auto result = decodeStream(encoder);
    ASSERT_TRUE(std::holds_alternative<Code>(result));
    EXPECT_EQ(std::get<Code>(result), Code::checksumMismatch);
}

TEST(HostileStream, PayloadAtTheBoundStillDecodes)
{
    // The bound is inclusive: a payload of exactly maxPayloadBytes must come back. One repeated
    // byte deflates well, which keeps the number of slices and the running time low.
    const QByteArray atBound(EncodedBlock::maxPayloadBytes, 'z');
    const auto result = decodeStream(LubyTransformEncoder(atBound, 1000, true));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(result));
    EXPECT_EQ(std::get<QByteArray>(result), atBound);
}

TEST(HostileStream, BlockOfTheLargestDegreeIsHandled)
{
    // k at the bound and one block naming every slice: its sub-keys alone would take
    // gigabytes if they were all kept.
    EncodedBlock all;
    // With one-byte slices a byte count equal to k is the value that fits, so the block passes the
    // plausibility rules at the largest k.
    all.k = EncodedBlock::maxSliceCount;
    all.bytes = all.k;
    all.data = QByteArray(1, 'x');
    all.checksum = 7;
    for (qint64 i = 0; i < all.k; ++i) {
        all.indices.push_back(i);
    }
    LubyTransformDecoder decoder;
    EXPECT_FALSE(decoder.addBlock(all));
    // The copy keeps k, byte count and checksum, so it belongs to the same stream. Slice 5 becomes
    // known and the big block loses one index, but it still covers k - 1 unknown slices, so the
    // count of decoded slices is 1.
    EncodedBlock single = all;
    single.indices = { 5 };
    EXPECT_FALSE(decoder.addBlock(single));
    EXPECT_EQ(decoder.decodedCount(), 1);
}

TEST(HostileStream, MutatedBlocksNeverCrashTheDecoder)
{
    const QByteArray payload = test::makePayload(4000, test::PayloadKind::text);
    const LubyTransformEncoder encoder(payload, 120, true);
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 30; ++round) {
        LubyTransformDecoder decoder;
        for (int frame = 0; frame < 300; ++frame) {
            QByteArray binary = encoder.drawBlock().toBinary();
            // One frame in four, on average, gets one byte overwritten, one loses at least its
            // last byte, one gains 1 to 63 bytes and one stays intact. The intact share lets some
            // rounds get far enough to decode.
            switch (random->bounded(4)) {
            case 0:
                binary[random->bounded(int(binary.size()))] = char(random->bounded(256));
                break;
            case 1:
                binary.truncate(random->bounded(int(binary.size())));
                break;
            case 2:
                binary.append(QByteArray(random->bounded(1, 64), char(random->bounded(256))));
                break;
            default:
                break;
            }
            const auto block = EncodedBlock::fromBinary(binary);
            if (!block) {
                continue;
            }
            // A damaged block that still parses may be refused, or may set the shape first and
            // cause genuine blocks to be refused. Both are allowed here; an exception of another
            // type is not caught and fails the test.
            try {
                decoder.addBlock(*block);
            } catch (const DecoderError&) {
            }
        }
        // Failing to decode is an accepted end, but bytes that are returned must be the payload.
        try {
            const QByteArray decoded = decoder.getDecoded();
            EXPECT_EQ(decoded, payload);
        } catch (const DecoderError&) {
        }
    }
}

} // namespace
} // namespace kelvra
