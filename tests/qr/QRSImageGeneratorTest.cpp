/*
 * Tests the generator that renders blocks from a callback into QR images ahead of display. Most
 * tests hand it a CountingSource, step the display with advanceFrame and compare the text read
 * back from the image with what the source recorded for that frame. Frames become ready some time
 * after start(), so the tests wait on generatedUpTo() or the current image before asserting. One
 * test runs real Luby transform blocks through the images into a decoder.
 */
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "tests/qr/QRReader.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>

#include <memory>

namespace kelvra {
namespace {

using test::waitUntil;
using test::waitUntilIdle;

// Blocks numbered by the order they were drawn: block n names slice n mod k.
class CountingSource {
public:
    explicit CountingSource(qint64 k, qsizetype dataSize = 8) : m_k(k), m_dataSize(dataSize) {}

    // Builds block n, where n is the number drawn before it. With k = 5 the seventh draw has n =
    // 6: slice index 1, data made of the letter g, checksum 6. The checksum is n itself, so two
    // blocks differ even when index and letter repeat.
    EncodedBlock operator()()
    {
        QMutexLocker lock(&m_mutex);
        EncodedBlock block;
        block.indices = { qint64(m_drawn.size()) % m_k };
        block.data = QByteArray(m_dataSize, char('a' + m_drawn.size() % 26));
        block.k = m_k;
        block.bytes = m_k * m_dataSize;
        block.checksum = quint32(m_drawn.size());
        // Kept as the text a QR code would carry, so entry n is what frame n should read back as
        // while one source feeds the whole stream.
        m_drawn.push_back(QRSImageGenerator::frameText(block));
        return block;
    }
    // Block n must already have been drawn, since at() throws otherwise; callers first wait for
    // the frame that carries it.
    QString drawn(qint64 n) const
    {
        QMutexLocker lock(&m_mutex);
        return m_drawn.at(size_t(n));
    }
    qint64 count() const
    {
        QMutexLocker lock(&m_mutex);
        return qint64(m_drawn.size());
    }

private:
    // Guards m_drawn, so the generator may draw on one thread while a test reads on another. It is
    // mutable because the const readers lock it too.
    mutable QMutex m_mutex;
    qint64 m_k;
    qsizetype m_dataSize;
    std::vector<QString> m_drawn;
};

// The lambda holds its own shared_ptr, so the source lives as long as the callback does, even if
// the test lets go of it.
QRSImageGenerator::BlockSource sourceOf(const std::shared_ptr<CountingSource>& source)
{
    return [source] { return (*source)(); };
}

// With only frame 0 generated and shown, both sides are 0 and this is false: advancing then would
// not move the display.
bool nextFrameReady(const QRSImageGenerator& generator)
{
    return generator.generatedUpTo() > generator.currentFrameIndex();
}

TEST(QRSImageGenerator, RendersLevelLQrCodesThatReadBack)
{
    const QString text = QRSImageGenerator::frameText(EncodedBlock { { 1, 0 }, QByteArray(500, 'q'), 2, 1000, 77 });
    const QImage image = QRSImageGenerator::renderQRImage(text, Qt::black, Qt::white, 512);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(512, 512));
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgba()) << "quiet zone";
    EXPECT_EQ(test::readQRText(image), text);
    test::keepPicture(image, QStringLiteral("qr"), QStringLiteral("frame"));

    const QImage colours = QRSImageGenerator::renderQRImage(QStringLiteral("hello"), QColor(20, 40, 90), QColor(250, 240, 200), 300);
    EXPECT_EQ(colours.size(), QSize(300, 300));
    // Collects every colour in the picture. Smoothed module edges would add blends of the two
    // colours and make the set larger than two.
    QSet<QRgb> seen;
    for (int y = 0; y < colours.height(); ++y) {
        for (int x = 0; x < colours.width(); ++x) {
            seen.insert(colours.pixel(x, y));
        }
    }
    EXPECT_EQ(seen, (QSet<QRgb> { QColor(20, 40, 90).rgba(), QColor(250, 240, 200).rgba() }));

    // Lowercase text needs byte mode, and 3000 bytes is more than the 2953 that the largest level
    // L code can hold, so the result is a null image.
    EXPECT_TRUE(QRSImageGenerator::renderQRImage(QString(3000, QLatin1Char('x')), Qt::black, Qt::white, 512).isNull());
}

TEST(QRSImageGenerator, NothingIsShownBeforeTheFirstFrame)
{
    QRSImageGenerator generator;
    generator.advanceFrame();
    EXPECT_TRUE(generator.currentImage().isNull());
    EXPECT_EQ(generator.generatedUpTo(), -1);
    // The index rests at 0 even with no frame to show; only generatedUpTo(), at -1, tells that
    // nothing exists yet.
    EXPECT_EQ(generator.currentFrameIndex(), 0);
    EXPECT_EQ(generator.foregroundColor(), QColor(Qt::black));
    EXPECT_EQ(generator.backgroundColor(), QColor(Qt::white));
}

TEST(QRSImageGenerator, KeepsThirtyFramesAheadAndShowsTheFirstAtOnce)
{
    auto source = std::make_shared<CountingSource>(5);
    QRSImageGenerator generator;
    generator.start(sourceOf(source));
    ASSERT_TRUE(waitUntil([&] { return !generator.currentImage().isNull(); }));
    EXPECT_EQ(test::readQRText(generator.currentImage()), source->drawn(0));

    ASSERT_TRUE(waitUntil([&] { return generator.generatedUpTo() == QRSImageGenerator::bufferSize - 1; }));
    // Reaching the full count could be a passing state. Once all work has settled, an unchanged
    // count shows that the generator really stopped there.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(generator.generatedUpTo(), QRSImageGenerator::bufferSize - 1) << "the look-ahead is full";
    EXPECT_EQ(generator.currentFrameIndex(), 0);
}

TEST(QRSImageGenerator, StartingAgainShowsTheNewStreamFromItsFirstFrame)
{
    auto first = std::make_shared<CountingSource>(5);
    QRSImageGenerator generator;
    generator.start(sourceOf(first));
    ASSERT_TRUE(waitUntil([&] { return nextFrameReady(generator); }));
    generator.advanceFrame();
    ASSERT_EQ(generator.currentFrameIndex(), 1);

    // Another k and 9 data bytes instead of 8 make the first frames of the two streams differ, so
    // an image left over from the old stream would fail the comparison below.
    auto second = std::make_shared<CountingSource>(7, 9);
    generator.start(sourceOf(second));
    EXPECT_EQ(generator.currentFrameIndex(), 0);
    // A block is drawn before its image exists, so the count alone would be too early a signal.
    ASSERT_TRUE(waitUntil([&] { return second->count() > 0 && generator.generatedUpTo() >= 0; }));
    EXPECT_EQ(test::readQRText(generator.currentImage()), second->drawn(0));
}

TEST(QRSImageGenerator, DrawsFreshFramesForAsLongAsTheyAreShown)
{
    auto source = std::make_shared<CountingSource>(1000);
    QRSImageGenerator generator;
    generator.start(sourceOf(source));
    for (qint64 shown = 1; shown <= 75; ++shown) {
        ASSERT_TRUE(waitUntil([&] { return nextFrameReady(generator); })) << shown;
        generator.advanceFrame();
        ASSERT_EQ(generator.currentFrameIndex(), shown);
        ASSERT_EQ(test::readQRText(generator.currentImage()), source->drawn(shown)) << shown;
    }
    // After 75 advances frame 75 is on display. It and the frames ahead of it fill the buffer, so
    // the last index is 75 + bufferSize - 1 and the source has been drawn once per frame, one more
    // than that index.
    ASSERT_TRUE(waitUntil([&] { return generator.generatedUpTo() == 75 + QRSImageGenerator::bufferSize - 1; }));
    EXPECT_EQ(source->count(), 75 + QRSImageGenerator::bufferSize);
}

TEST(QRSImageGenerator, WaitsOnAFrameThatIsNotReady)
{
    QRSImageGenerator generator;
    auto source = std::make_shared<CountingSource>(3);
    generator.start(sourceOf(source));
    ASSERT_TRUE(waitUntil([&] { return generator.generatedUpTo() >= 0; }));
    generator.stop();
    // A frame may still be in the works when stop() returns, so the newest index is read only
    // after everything has settled.
    ASSERT_TRUE(waitUntilIdle());
    const qint64 last = generator.generatedUpTo();
    // Frame 0 is already shown, so last ticks reach the newest frame and five more try to go past
    // it.
    for (int tick = 0; tick < last + 5; ++tick) {
        generator.advanceFrame();
    }
    EXPECT_EQ(generator.currentFrameIndex(), last) << "stays on the newest frame";
    EXPECT_EQ(test::readQRText(generator.currentImage()), source->drawn(last));
    EXPECT_EQ(generator.generatedUpTo(), last) << "no frames after stop";
}

TEST(QRSImageGenerator, FrameThatCannotBeRenderedLeavesAGap)
{
    // Every third block is too large for any QR code.
    auto small = std::make_shared<CountingSource>(9);
    auto large = std::make_shared<CountingSource>(9, 3000);
    auto calls = std::make_shared<std::atomic<int>>(0);
    QRSImageGenerator generator;
    // Calls 0, 1, 2 and 3 go to small, large, small and small. Frame 1 therefore has no image, and
    // frame 2 carries the second block of small, which is drawn(1).
    generator.start([=] { return (*calls)++ % 3 == 1 ? (*large)() : (*small)(); });
    ASSERT_TRUE(waitUntil([&] { return generator.generatedUpTo() >= 3; }));
    generator.advanceFrame();
    EXPECT_TRUE(generator.currentImage().isNull());
    generator.advanceFrame();
    EXPECT_FALSE(generator.currentImage().isNull());
    EXPECT_EQ(test::readQRText(generator.currentImage()), small->drawn(1));
}

TEST(QRSImageGenerator, ReceiverWatchingTheDisplayCompletesLongStreams)
{
    // 60 slices: more than the image ring holds, so a looping display could never finish.
    const QByteArray payload = test::makePayload(60 * 100, test::PayloadKind::random);
    auto encoder = std::make_shared<const LubyTransformEncoder>(payload, 100, false);
    ASSERT_EQ(encoder->k(), 60);
    QRSImageGenerator generator;
    generator.start([encoder] { return encoder->drawBlock(); });
    LubyTransformDecoder decoder;
    bool complete = false;
    // Each turn reads the shown frame, gives its block to the decoder and moves on by one. The
    // limit makes a stream that never completes fail instead of looping forever.
    for (int tick = 0; tick < 2000 && !complete; ++tick) {
        ASSERT_TRUE(waitUntil([&] { return !generator.currentImage().isNull(); }));
        const auto block = EncodedBlock::fromScannedText(test::readQRText(generator.currentImage()).value_or(QString()));
        ASSERT_TRUE(block);
        complete = decoder.addBlock(*block);
        ASSERT_TRUE(waitUntil([&] { return nextFrameReady(generator); }));
        generator.advanceFrame();
    }
    ASSERT_TRUE(complete);
    EXPECT_EQ(decoder.getDecoded(), payload);
}

TEST(QRSImageGenerator, MayBeDroppedWhileRendering)
{
    auto source = std::make_shared<CountingSource>(4);
    auto generator = std::make_unique<QRSImageGenerator>();
    generator->start(sourceOf(source));
    generator.reset();
    ASSERT_TRUE(waitUntilIdle());
    // The one block allowed is a frame already started when the generator went away; no further
    // one may be drawn after that.
    EXPECT_LE(source->count(), 1);
}

} // namespace
} // namespace kelvra
