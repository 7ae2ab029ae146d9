// The scanner controller's parts on their own: the frame reader (newest frame first) and the
// stream collector (blocks counted once, a new stream starting over, the payload once whole).

#include "tests/qr/ScannerTestSupport.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/qrscanner/QRFrameReader.h"
#include "ApplicationLibrary/qrscanner/QRStreamCollector.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

std::optional<QByteArray> completion(const QSignalSpy& spy, qsizetype index)
{
    return spy.at(index).at(0).value<std::optional<QByteArray>>();
}

// A block of one slice from a stream of its own: it always decodes something. Such blocks are
// drawn only now and then, so enough are drawn that missing one never happens in practice.
EncodedBlock lonelySlice()
{
    for (const EncodedBlock& block : streamBlocks(makePayload(4000, PayloadKind::random), 300, 2000)) {
        if (block.indices.size() == 1 && block.k > 1) {
            return block;
        }
    }
    ADD_FAILURE() << "no block of one slice";
    return {};
}

// Decoding is serial: once a block added now has been decoded, every block before it has too.
void drain(QRStreamCollector& collector)
{
    collector.add(lonelySlice());
    ASSERT_TRUE(waitUntil([&] { return collector.progress() > 0; }, std::chrono::seconds(10)));
}

} // namespace

TEST(QRFrameReader, FramesArrivingWhileOneIsReadWaitNewestOnly)
{
    QRFrameReader reader;
    QStringList texts;
    QObject::connect(&reader, &QRFrameReader::textRead, &reader, [&texts](const QString& text) { texts.append(text); });

    reader.read(videoFrame(codesPicture({ QStringLiteral("first") })));
    ASSERT_TRUE(reader.detecting());
    reader.read(videoFrame(codesPicture({ QStringLiteral("dropped") })));
    reader.read(videoFrame(codesPicture({ QStringLiteral("newest") })));
    ASSERT_TRUE(waitUntil([&] { return !reader.detecting(); }));
    EXPECT_EQ(texts, (QStringList { QStringLiteral("first"), QStringLiteral("newest") }));

    // A receiver that ends the reader ends the reading with it.
    auto* doomed = new QRFrameReader;
    QPointer<QRFrameReader> guard(doomed);
    int read = 0;
    QObject::connect(doomed, &QRFrameReader::textRead, doomed, [&read, doomed] {
        ++read;
        delete doomed;
    });
    doomed->read(videoFrame(codesPicture({ QStringLiteral("a"), QStringLiteral("b") })));
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(read, 1);
}

TEST(QRStreamCollector, CountsEachSetOnceAndCompletesOnceWithThePayload)
{
    const QByteArray payload = makePayload(6000, PayloadKind::text);
    const QList<EncodedBlock> blocks = streamBlocks(payload, 400, 80);
    QRStreamCollector collector;
    QSignalSpy completed(&collector, &QRStreamCollector::completed);
    QSignalSpy slices(&collector, &QRStreamCollector::sliceCountChanged);

    collector.add(blocks.first());
    collector.add(blocks.first());
    EXPECT_EQ(collector.framesScanned(), 1);
    EXPECT_EQ(collector.sliceCount(), blocks.first().k);
    EXPECT_EQ(slices.count(), 1);
    for (const EncodedBlock& block : blocks) {
        collector.add(block);
    }
    ASSERT_TRUE(waitUntil([&] { return completed.count() > 0; }, std::chrono::seconds(10)));
    EXPECT_DOUBLE_EQ(collector.progress(), 1.0);
    EXPECT_EQ(collector.framesScanned(), collector.seenBlockIds().size());
    drain(collector);
    ASSERT_EQ(completed.count(), 1) << "blocks after the completing one change nothing";
    EXPECT_EQ(completion(completed, 0), std::optional(payload));
}

TEST(QRStreamCollector, AnotherStreamOrAResetForgetsTheBlocksStillBeingDecoded)
{
    const QList<EncodedBlock> first = streamBlocks(makePayload(3000, PayloadKind::text), 400, 80);
    const EncodedBlock second = lonelySlice();
    ASSERT_NE(first.first().checksum, second.checksum);
    QRStreamCollector collector;
    QSignalSpy completed(&collector, &QRStreamCollector::completed);

    // Every block of the first stream is queued, then a block of another stream arrives. On a
    // busy machine the first may have been decoded whole before that; it is what comes after
    // that counts.
    for (const EncodedBlock& block : first) {
        collector.add(block);
    }
    const qsizetype before = completed.count();
    collector.add(second);
    EXPECT_EQ(collector.framesScanned(), 1);
    EXPECT_EQ(collector.seenBlockIds(), QSet { QRStreamCollector::blockKey(second) });
    EXPECT_EQ(collector.sliceCount(), second.k);
    ASSERT_TRUE(waitUntil([&] { return collector.progress() > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(completed.count(), before) << "the first stream's steps say nothing about the second";
    EXPECT_DOUBLE_EQ(collector.progress(), 1.0 / double(second.k));

    collector.reset();
    EXPECT_EQ(collector.framesScanned(), 0);
    EXPECT_EQ(collector.sliceCount(), 0);
    EXPECT_DOUBLE_EQ(collector.progress(), 0.0);

    // A stream whose blocks agree on a checksum its payload does not have completes empty.
    for (EncodedBlock block : first) {
        block.checksum ^= 0x5A5A5A5Au;
        collector.add(block);
    }
    ASSERT_TRUE(waitUntil([&] { return completed.count() > before; }, std::chrono::seconds(10)));
    EXPECT_EQ(completion(completed, before), std::nullopt);
}
