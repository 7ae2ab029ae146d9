/*
 * Checks what LubyTransformEncoder makes of a payload: the slices it is cut into, the optional
 * compression before that, the checksum, and the random blocks drawn from the slices. Compression
 * is compared byte for byte with a direct call to zlib, and the data of a block with an XOR worked
 * out from the payload itself. Random behaviour is tested in two ways, by frequencies over many
 * draws for the degrees and by rules that each drawn block must meet for the indices.
 */
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>

namespace kelvra {
namespace {

// The length goes in as the room available and comes out as the bytes written. compressBound gives
// the worst case for this input, so the buffer is large enough and is cut to the real size
// afterwards. The level has to be the encoder's own, or the bytes would differ.
QByteArray zlibCompressed(const QByteArray& data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(length));
    return out;
}

TEST(LubyTransformEncoder, RawPayloadIsCutIntoZeroFilledSlices)
{
    // The slice is filled up to its full 500 bytes, while bytes() stays 1, which is how a receiver
    // knows where the payload ends.
    const LubyTransformEncoder one("x", 500, false);
    EXPECT_EQ(one.k(), 1);
    EXPECT_EQ(one.bytes(), 1);
    ASSERT_EQ(one.sourceBlocks().size(), 1u);
    EXPECT_EQ(one.sourceBlocks()[0], QByteArray("x") + QByteArray(499, '\0'));
    // Degrees and indices are random, so several draws are checked; with a single slice each must
    // name slice 0 and carry it unchanged.
    for (int i = 0; i < 20; ++i) {
        const EncodedBlock block = one.drawBlock();
        EXPECT_EQ(block.indices, std::vector<qint64> { 0 });
        EXPECT_EQ(block.data, one.sourceBlocks()[0]);
    }

    // An exact multiple must not gain an empty extra slice: 300 bytes in slices of 100 give three,
    // and the last is full.
    const QByteArray exact(3 * 100, 'e');
    const LubyTransformEncoder three(exact, 100, false);
    EXPECT_EQ(three.k(), 3);
    EXPECT_EQ(three.bytes(), 300);
    EXPECT_EQ(three.sourceBlocks()[2], QByteArray(100, 'e'));
    EXPECT_EQ(three.checksum(), blockChecksum(exact, 3));
}

TEST(LubyTransformEncoder, EmptyPayloads)
{
    // Without data there are no slices, so the degree is 0 and no index is drawn. A block over no
    // slices is the starting value of the XOR: zeros of the full slice size.
    const LubyTransformEncoder raw("", 500, false);
    EXPECT_EQ(raw.k(), 0);
    EXPECT_EQ(raw.sampleDegree(), 0);
    EXPECT_TRUE(raw.sampleIndices(0).empty());
    const EncodedBlock block = raw.nextBlock({});
    EXPECT_TRUE(block.indices.empty());
    EXPECT_EQ(block.data, QByteArray(500, '\0'));
    EXPECT_EQ(block.checksum, 0u);

    // Compressing nothing still yields a zlib stream of 8 bytes with its header and trailer, so
    // there is one slice to send, unlike the raw case above.
    const LubyTransformEncoder compressed("", 500, true);
    EXPECT_EQ(compressed.k(), 1);
    EXPECT_EQ(compressed.bytes(), 8);
    EXPECT_EQ(compressed.sourceBlocks()[0].left(8), zlibCompressed(""));
}

TEST(LubyTransformEncoder, CompressionIsPlainZlibAndChecksumCoversTheOriginal)
{
    QByteArray text;
    for (int i = 0; i < 400; ++i) {
        text += "{\"outbound\":\"proxy\",\"server\":\"198.51.100." + QByteArray::number(i % 250) + "\"}\n";
    }
    const LubyTransformEncoder encoder(text, 200, true);
    const QByteArray expected = zlibCompressed(text);
    EXPECT_EQ(encoder.bytes(), expected.size());
    // Adding 199 before dividing rounds up: 401 bytes would give 600 / 200 = 3 slices.
    EXPECT_EQ(encoder.k(), (expected.size() + 199) / 200);
    QByteArray joined;
    for (const QByteArray& slice : encoder.sourceBlocks()) {
        joined += slice;
    }
    // The joined slices end in zero fill, which is cut off before the comparison.
    EXPECT_EQ(joined.left(expected.size()), expected);
    // The checksum covers the text before compression, so a receiver can verify it only after
    // inflating. It also takes in k.
    EXPECT_EQ(encoder.checksum(), blockChecksum(text, encoder.k()));

    // Incompressible data is still sent deflated, even though that is longer.
    QByteArray noise(1000, '\0');
    // Fills the array as 250 words of 32 bits, which works out because 1000 is a multiple of 4.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const LubyTransformEncoder grown(noise, 100, true);
    EXPECT_EQ(grown.bytes(), zlibCompressed(noise).size());
    EXPECT_GT(grown.bytes(), noise.size());
}

TEST(LubyTransformEncoder, DegreesFollowTheIdealSoliton)
{
    const LubyTransformEncoder one("a", 10, false);
    const LubyTransformEncoder two(QByteArray(20, 'a'), 10, false);
    const LubyTransformEncoder many(QByteArray(100, 'a'), 1, false);
    std::map<qint64, int> twoCounts;
    std::map<qint64, int> manyCounts;
    // With this many draws the standard deviation of a share near 1/2 is about 0.0035, so a
    // tolerance of 0.03 leaves more than eight of them. The narrower ones for the rarer degrees
    // leave about seven, so chance failures are very unlikely.
    constexpr int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        EXPECT_EQ(one.sampleDegree(), 1);
        twoCounts[two.sampleDegree()]++;
        manyCounts[many.sampleDegree()]++;
    }
    // Checked before the map is indexed below, since operator[] would add a missing degree. For k
    // = 2 both degrees have probability 1/2.
    EXPECT_EQ(twoCounts.size(), 2u);
    EXPECT_NEAR(twoCounts[1] / double(draws), 0.5, 0.03);
    // k = 100: p1 = 1/100, p2 = 1/2, p3 = 1/6.
    EXPECT_NEAR(manyCounts[1] / double(draws), 0.01, 0.005);
    // Above degree 1 the ideal soliton gives 1 / (d(d - 1)).
    EXPECT_NEAR(manyCounts[2] / double(draws), 0.5, 0.03);
    EXPECT_NEAR(manyCounts[3] / double(draws), 1.0 / 6, 0.02);
    EXPECT_GE(manyCounts.begin()->first, 1);
    EXPECT_LE(manyCounts.rbegin()->first, 100);
}

TEST(LubyTransformEncoder, IndicesAreDistinctSlicesAndBlocksTheirXor)
{
    QByteArray payload(50, '\0');
    for (int i = 0; i < payload.size(); ++i) {
        // Because 37 is odd, these 50 bytes all differ modulo 256, so a slice taken from the wrong
        // place shows up in the XOR.
        payload[i] = char(i * 37 + 11);
    }
    const LubyTransformEncoder encoder(payload, 5, false);
    ASSERT_EQ(encoder.k(), 10);

    // Asking for as many indices as there are slices must give each one once, the case where
    // repeats are hardest to avoid.
    const std::vector<qint64> all = encoder.sampleIndices(10);
    EXPECT_EQ(std::set<qint64>(all.begin(), all.end()).size(), 10u);
    EXPECT_TRUE(encoder.sampleIndices(0).empty());

    for (int trial = 0; trial < 200; ++trial) {
        const EncodedBlock block = encoder.drawBlock();
        const std::set<qint64> distinct(block.indices.begin(), block.indices.end());
        EXPECT_EQ(distinct.size(), block.indices.size());
        QByteArray expected(5, '\0');
        for (qint64 index : block.indices) {
            // Stops before the index is used to read the payload, where a wrong one would reach
            // past its end.
            ASSERT_TRUE(index >= 0 && index < 10);
            for (int b = 0; b < 5; ++b) {
                expected[b] = char(expected[b] ^ payload[index * 5 + b]);
            }
        }
        EXPECT_EQ(block.data, expected);
        EXPECT_EQ(block.k, 10);
        EXPECT_EQ(block.bytes, 50);
        EXPECT_EQ(block.checksum, encoder.checksum());
    }

    // The indices given are kept in their order, not sorted. Index 10 is the first past the ten
    // slices.
    const EncodedBlock unsorted = encoder.nextBlock({ 7, 2, 5 });
    EXPECT_EQ(unsorted.indices, (std::vector<qint64> { 7, 2, 5 }));
    EXPECT_THROW(encoder.nextBlock({ 10 }), std::out_of_range);
    EXPECT_THROW(LubyTransformEncoder("x", 0, false), std::invalid_argument);
}

TEST(LubyTransformEncoder, SameSliceCountMeansSameStream)
{
    // 1000 bytes need three slices of 400 or of 450, but two of 600. The checksum depends on the
    // payload and k, not on the slice size, so a and b cannot be told apart by it; the length of
    // their block data does differ.
    const QByteArray payload(1000, 'p');
    const LubyTransformEncoder a(payload, 400, false);
    const LubyTransformEncoder b(payload, 450, false);
    const LubyTransformEncoder c(payload, 600, false);
    EXPECT_EQ(a.k(), b.k());
    EXPECT_EQ(a.checksum(), b.checksum());
    EXPECT_NE(a.checksum(), c.checksum());
}

} // namespace
} // namespace kelvra
