/*
 * Feeds blocks to LubyTransformDecoder and checks how slices are solved, counted and joined into
 * the payload. The first tests use hand-made blocks of one-byte slices, so that each reduction can
 * be followed by hand; the later ones draw blocks from LubyTransformEncoder and compare the result
 * with the payload. In both, addBlock is called until it answers true, which means that all slices
 * are known, and getDecoded then joins them and verifies the checksum. Refused blocks are checked
 * to leave the counts and the stream's metadata alone.
 */
#include "ApplicationLibrary/qr/DecoderError.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "tests/qr/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kelvra {
namespace {

using Code = DecoderError::Code;

// A hand-made stream of one-byte slices: slice i holds the byte 'a' + i.
constexpr quint32 streamChecksum = 4242;

// The data is the XOR of the named slices, so the order of the indices does not affect it: { 0, 1
// } and { 1, 0 } both give 'a' ^ 'b' = 3. The byte count equals k because a slice is one byte. The
// checksum is not computed from the slices, so these streams can be solved but getDecoded refuses
// them.
EncodedBlock block(std::vector<qint64> indices, qint64 k, quint32 checksum = streamChecksum)
{
    EncodedBlock b;
    b.data = QByteArray(1, '\0');
    for (qint64 i : indices) {
        b.data[0] = char(b.data[0] ^ ('a' + i));
    }
    // Moved only now, because the loop above still reads the indices.
    b.indices = std::move(indices);
    b.k = k;
    b.bytes = k;
    b.checksum = checksum;
    return b;
}

// Feeds fresh blocks until the decoder is complete; gives up after `limit` blocks.
bool decodeFrom(const LubyTransformEncoder& encoder, LubyTransformDecoder& decoder, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (decoder.addBlock(encoder.drawBlock())) {
            return true;
        }
    }
    return false;
}

TEST(LubyTransformDecoder, SingleSliceStreamCompletesAtOnce)
{
    LubyTransformDecoder decoder;
    EXPECT_TRUE(decoder.addBlock(block({ 0 }, 1)));
    EXPECT_EQ(decoder.decodedCount(), 1);
    EXPECT_EQ(decoder.meta()->k, 1);
}

TEST(LubyTransformDecoder, PeelsInEitherOrder)
{
    // With the pair first, it has to wait, and slice 0 then turns it into slice 1. With the single
    // first, the pair is reduced as it arrives. Both paths must end with two known slices.
    for (bool pairFirst : { true, false }) {
        LubyTransformDecoder decoder;
        const EncodedBlock pair = block({ 1, 0 }, 2);
        const EncodedBlock single = block({ 0 }, 2);
        EXPECT_FALSE(decoder.addBlock(pairFirst ? pair : single));
        EXPECT_TRUE(decoder.addBlock(pairFirst ? single : pair));
        EXPECT_EQ(decoder.decodedCount(), 2);
    }
}

TEST(LubyTransformDecoder, StoredBlockCollapsesWhenItsOtherSlicesArriveTogether)
{
    LubyTransformDecoder decoder;
    // The block { 0, 1, 2 } waits. When { 1, 0 } arrives, XORing the two leaves slice 2, although
    // 0 and 1 are still unknown on their own. Slice 1 then frees slice 0 from the waiting pair,
    // which completes the stream.
    EXPECT_FALSE(decoder.addBlock(block({ 0, 1, 2 }, 3)));
    EXPECT_FALSE(decoder.addBlock(block({ 1, 0 }, 3)));
    EXPECT_EQ(decoder.decodedCount(), 1);
    EXPECT_TRUE(decoder.addBlock(block({ 1 }, 3)));
    EXPECT_EQ(decoder.decodedCount(), 3);
}

TEST(LubyTransformDecoder, RepeatsAndKnownSlicesChangeOnlyTheCount)
{
    LubyTransformDecoder decoder;
    // Both blocks name the same two slices, so the second teaches nothing. It still counts as
    // received, as does the repeat of slice 2 below: encodedCount counts accepted blocks, not
    // useful ones.
    decoder.addBlock(block({ 0, 1 }, 4));
    decoder.addBlock(block({ 1, 0 }, 4));
    EXPECT_EQ(decoder.encodedCount(), 2);
    EXPECT_EQ(decoder.decodedCount(), 0);

    decoder.addBlock(block({ 2 }, 4));
    decoder.addBlock(block({ 2 }, 4));
    EXPECT_EQ(decoder.decodedCount(), 1);
    EXPECT_EQ(decoder.encodedCount(), 4);

    // Slice 2 is known, so {2, 3} reveals slice 3.
    decoder.addBlock(block({ 3, 2 }, 4));
    EXPECT_EQ(decoder.decodedCount(), 2);
}

TEST(LubyTransformDecoder, BlockOfAnotherStreamLeavesEverythingAsItWas)
{
    LubyTransformDecoder decoder;
    decoder.addBlock(block({ 0, 1 }, 3));
    decoder.addBlock(block({ 2 }, 3));
    // The block has the right shape and differs in its checksum alone. Had it been taken in, slice
    // 0 would have freed slice 1 and the decoded count would be 3, so the count of 1 shows that it
    // was dropped first.
    EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { decoder.addBlock(block({ 0 }, 3, streamChecksum + 1)); }), Code::checksumMismatch);
    EXPECT_EQ(decoder.encodedCount(), 2);
    EXPECT_EQ(decoder.decodedCount(), 1);
    EXPECT_EQ(decoder.meta()->checksum, streamChecksum);
}

TEST(LubyTransformDecoder, GetDecodedNeedsAllSlices)
{
    LubyTransformDecoder decoder;
    // The two errors differ: before any block the stream is unknown, and after one of two slices
    // it is known but unfinished.
    EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { decoder.getDecoded(); }), Code::noMeta);
    decoder.addBlock(block({ 0 }, 2));
    EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { decoder.getDecoded(); }), Code::incomplete);
}

TEST(LubyTransformDecoder, JoinedSlicesStopAtTheByteCount)
{
    // Seven bytes in slices of 4 make two slices, 8 bytes when joined. The last one is filler and
    // must be cut off by the stream's byte count.
    const QByteArray payload("1234567");
    const LubyTransformEncoder encoder(payload, 4, false);
    LubyTransformDecoder decoder;
    ASSERT_TRUE(decodeFrom(encoder, decoder, 1000));
    EXPECT_EQ(decoder.getDecoded(), payload);
}

TEST(LubyTransformDecoder, ChecksumChoosesBetweenInflatedAndRaw)
{
    const QByteArray payload = test::makePayload(5000, test::PayloadKind::text);
    // A raw stream that happens to be a valid zlib stream must still come back raw.
    const QByteArray zlibLooking = LubyTransformEncoder(payload, 1 << 20, true).sourceBlocks()[0].left(
        LubyTransformEncoder(payload, 1 << 20, true).bytes());
    // In the third pair inflating would succeed and give the text, but the checksum was taken over
    // the zlib bytes, so those must be returned. They come from an encoder whose slice of 1 MiB
    // holds the whole compressed stream, cut to its byte count to drop the zero fill.
    for (const auto& [data, compress] : { std::pair { payload, true }, std::pair { payload, false },
                                          std::pair { zlibLooking, false } }) {
        const LubyTransformEncoder encoder(data, 100, compress);
        LubyTransformDecoder decoder;
        ASSERT_TRUE(decodeFrom(encoder, decoder, 20 * int(encoder.k())));
        EXPECT_EQ(decoder.getDecoded(), data);
    }

    // Slices that do not add up to the checksum are refused, not returned.
    LubyTransformDecoder wrong;
    // Both slices are known here, so the error comes from the checksum and not from a missing
    // slice.
    wrong.addBlock(block({ 0 }, 2));
    wrong.addBlock(block({ 1 }, 2));
    EXPECT_EQ(test::errorCodeOf<DecoderError>([&] { wrong.getDecoded(); }), Code::checksumMismatch);
}

// Many small random streams, so that every reduction path (known slices, sub-keys,
// collapse of waiting blocks) runs often; a wrong XOR anywhere shows as wrong bytes.
TEST(LubyTransformDecoder, RandomStreamsAlwaysDecodeExactly)
{
    for (int trial = 0; trial < 3000; ++trial) {
        // bounded excludes its upper end, so slices are 1 to 8 bytes.
        const qint64 sliceSize = QRandomGenerator::global()->bounded(1, 9);
        // Takes 1 to 47 whole slices and removes less than one, so k keeps its value while the
        // last slice is often partly filled. Three slices of 4 bytes less 2 give 10 bytes, which
        // still need three slices.
        const qint64 size = QRandomGenerator::global()->bounded(1, 48) * sliceSize - QRandomGenerator::global()->bounded(int(sliceSize));
        const QByteArray payload = test::makePayload(std::max<qint64>(size, 1), test::PayloadKind::random);
        const LubyTransformEncoder encoder(payload, sliceSize, false);
        LubyTransformDecoder decoder;
        // The fixed 100 on top of 100 per slice gives the smallest streams room for unlucky draws.
        ASSERT_TRUE(decodeFrom(encoder, decoder, 100 * int(encoder.k()) + 100)) << "trial " << trial;
        ASSERT_EQ(decoder.getDecoded(), payload) << "trial " << trial << " k " << encoder.k();
    }
}

} // namespace
} // namespace kelvra
