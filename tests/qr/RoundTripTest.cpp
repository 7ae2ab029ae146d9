// Whole streams through real QR images: each frame is rendered, read back by an
// independent reader, and fed to the decoder in shuffled order with losses and repeats.

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "tests/qr/QRReader.h"
#include "tests/qr/StreamFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QtConcurrent>

#include <algorithm>
#include <random>

namespace kelvra {
namespace {

using test::PayloadKind;

// One row of the test table: what to send, how to encode it and the name the test runs under.
struct RoundTripCase {
    const char* name;
    qsizetype fileSize;
    PayloadKind kind;
    bool compress;
    qint64 sliceSize;
    // Sent inside the payload container, as a shared profile is; otherwise the bytes alone.
    bool container = true;
};

// GoogleTest finds this function by its argument type and prints the name of the case in place of
// its raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// What a camera reads off the screen: the text of each frame, or nothing.
QList<std::optional<QString>> renderAndRead(const QStringList& texts)
{
    // The frames are rendered and read on several threads, but blockingMapped keeps the order of
    // its input, so result i belongs to text i.
    return QtConcurrent::blockingMapped<QList<std::optional<QString>>>(texts, [](const QString& text) {
        const QImage image = QRSImageGenerator::renderQRImage(text, Qt::black, Qt::white, QRSImageGenerator::imageDimension);
        // A null image means that the text could not be rendered as a code. It counts as
        // unreadable, just like a code the reader could not find.
        return image.isNull() ? std::nullopt : test::readQRText(image);
    });
}

TEST_P(RoundTrip, RebuildsTheExactBytes)
{
    const RoundTripCase& c = GetParam();
    const QByteArray file = test::makePayload(c.fileSize, c.kind);
    const QString filename = QStringLiteral("Work profile.bpf");
    const QByteArray payload = c.container
        ? BinaryMeta::appendFileHeaderMeta(file, filename, QString::fromLatin1(BinaryMeta::defaultContentType))
        : file;
    const LubyTransformEncoder encoder(payload, c.sliceSize, c.compress);
    // An empty payload must still give one slice, or the stream would have nothing to send.
    ASSERT_GE(encoder.k(), 1);

    std::mt19937 shuffle(QRandomGenerator::global()->generate());
    LubyTransformDecoder decoder;
    QStringList seen;
    bool complete = false;
    qint64 frames = 0;
    qint64 unreadable = 0;
    // Half the slice count per batch, but at least 8: k of 1 gives 8 and k of 100 gives 50.
    // Rendering in batches keeps the threads busy without drawing far more frames than the decoder
    // needs.
    const qint64 batchSize = std::max<qint64>(8, encoder.k() / 2);
    while (!complete) {
        // The limit is generous, 400 frames for 10 slices, because losses and random block degrees
        // make the needed number vary. It is checked between batches, so a run can pass it by up
        // to one batch.
        ASSERT_LT(frames, 30 * encoder.k() + 100) << "the stream never completed";
        QStringList texts;
        for (qint64 i = 0; i < batchSize; ++i) {
            texts.append(QRSImageGenerator::frameText(encoder.drawBlock()));
        }
        frames += batchSize;
        const QList<std::optional<QString>> read = renderAndRead(texts);

        QStringList received;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (!read[i]) {
                ++unreadable;
                continue;
            }
            ASSERT_EQ(*read[i], texts[i]) << "a frame read back differently";
            // bounded(100) gives 0 to 99, so about one frame in five is dropped.
            if (QRandomGenerator::global()->bounded(100) >= 20) {
                received.append(*read[i]);
            }
        }
        // Fresh frames join the history before repeats are drawn, so the history is not empty when
        // the loop below picks from it. With 12 received frames 2 repeats are added, from this
        // batch or an earlier one.
        seen += received;
        for (qsizetype repeats = received.size() / 6; repeats > 0; --repeats) {
            received.append(seen[QRandomGenerator::global()->bounded(int(seen.size()))]);
        }
        std::shuffle(received.begin(), received.end(), shuffle);
        for (const QString& text : received) {
            const auto block = EncodedBlock::fromScannedText(text);
            ASSERT_TRUE(block);
            // addBlock returns true once the data is complete, and the rest of the batch is left
            // unused.
            if (decoder.addBlock(*block)) {
                complete = true;
                break;
            }
        }
    }
    // The integer division makes short streams strict: with 8 frames no loss is allowed, with 400
    // up to 20 are.
    EXPECT_LE(unreadable, frames / 20) << "only frames too large for a QR code may be lost";

    const QByteArray decoded = decoder.getDecoded();
    ASSERT_EQ(decoded.size(), payload.size());
    // Comparing inside ASSERT_TRUE keeps a mismatch from printing two payloads of up to 256 KiB.
    ASSERT_TRUE(decoded == payload);
    if (c.container) {
        const auto opened = BinaryMeta::readFileHeaderMeta(decoded);
        EXPECT_TRUE(opened.file == file);
        EXPECT_EQ(opened.filename, filename);
        EXPECT_EQ(opened.contentType, QStringLiteral("application/octet-stream"));
    }
}

constexpr qsizetype KiB = 1024;

// Covers both payload kinds with and without compression, from no bytes at all to several hundred
// slices. The names become parts of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RoundTrip,
    ::testing::Values(RoundTripCase { "EmptyFileCompressed", 0, PayloadKind::text, true, 500 },
                      RoundTripCase { "EmptyFileRaw", 0, PayloadKind::random, false, 500 },
                      RoundTripCase { "EmptyBytesCompressed", 0, PayloadKind::text, true, 500, false },
                      RoundTripCase { "OneByteRaw", 1, PayloadKind::random, false, 500 },
                      RoundTripCase { "SmallTextRaw", 1000, PayloadKind::text, false, 100 },
                      RoundTripCase { "Text64KiBCompressed", 64 * KiB, PayloadKind::text, true, 500 },
                      RoundTripCase { "Random64KiBRaw", 64 * KiB, PayloadKind::random, false, 500 },
                      RoundTripCase { "Text256KiBCompressed", 256 * KiB, PayloadKind::text, true, 1000 },
                      RoundTripCase { "Random256KiBRaw", 256 * KiB, PayloadKind::random, false, 1500 },
                      RoundTripCase { "Random256KiBCompressed", 256 * KiB, PayloadKind::random, true, 1500 }),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvra
