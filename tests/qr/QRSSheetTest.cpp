// The animated QR sheet: its controls, regeneration on a new slice size, the frame timer, and
// frames grabbed from the screen that an independent reader turns back into the profile.

#include "tests/qr/QRReader.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qrscanner/QRCodeDetector.h"
#include "ApplicationLibrary/qr/QRSDisplayView.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "ApplicationLibrary/qr/QRSSheet.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

QString labelText(QWidget& root, const QString& name) { return root.findChild<QLabel*>(name)->text(); }

// Ticks the display until a frame is on screen.
bool waitForFrame(QRSDisplayView& view)
{
    // Advances only while nothing is shown, so a frame already on screen stays there. Ticking by
    // hand keeps the wait from depending on the frame timer.
    return waitUntil([&] {
        if (view.currentImage().isNull()) {
            view.advanceFrame();
        }
        return !view.currentImage().isNull();
    }, std::chrono::seconds(10));
}

} // namespace

TEST(QRSSheet, ExpectedFrameCounts)
{
    struct Case {
        qint64 length;
        qint64 sliceSize;
        qint64 frames;
    };
    // The rows fit slices plus 5 for small payloads and 1.3 times the slices from 20 upwards: 9500
    // / 500 is 19 slices and 24 frames, 10000 / 500 is 20 and 26, 20000 / 500 is 40 and 52. A
    // partial slice counts as whole, so 501 bytes make 2 slices and 7 frames. An empty payload
    // still takes one frame.
    for (const Case& test : { Case { 0, 500, 1 }, Case { 1, 500, 6 }, Case { 500, 500, 6 }, Case { 501, 500, 7 },
             Case { 9500, 500, 24 }, Case { 10000, 500, 26 }, Case { 20000, 500, 52 } }) {
        SCOPED_TRACE(test.length);
        EXPECT_EQ(expectedFrameCount(test.length, test.sliceSize), test.frames);
    }
}

TEST(QRSSheet, OpensWithItsDefaultsAndANewSliceSizeStartsANewStream)
{
    QWidget window;
    window.show();
    // The QPointer turns null when the sheet is deleted, which is how the end of this test sees
    // that closing also destroys it.
    QPointer<PlatformSheet> sheet = QRSSheet::present(&window, QStringLiteral("Office"), makePayload(6000, PayloadKind::random));
    auto* view = sheet->findChild<QRSDisplayView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(labelText(*view, QStringLiteral("kelvra.qrs.fpsValue")), QStringLiteral("10"));
    EXPECT_EQ(labelText(*view, QStringLiteral("kelvra.qrs.sliceSizeValue")), QStringLiteral("500"));
    EXPECT_GE(sheet->width(), QRSSheet::minimumWidth);
    EXPECT_GE(sheet->height(), QRSSheet::minimumHeight);
    ASSERT_TRUE(waitForFrame(*view));

    // Both are remembered to tell a mere timer change, which leaves them alone, from a
    // regeneration, which gives a new generation number.
    const quint64 generation = view->generation();
    QRSImageGenerator* generator = view->generator();
    view->findChild<QSlider*>(QStringLiteral("kelvra.qrs.fps"))->setValue(60);
    // Integer division: 60 frames a second give a period of 16 ms.
    EXPECT_EQ(view->framePeriodMs(), 1000 / 60);
    EXPECT_EQ(view->generation(), generation) << "the frame rate only changes the timer";
    EXPECT_EQ(view->generator(), generator);

    // The slider moves in steps of 100 bytes, so position 6 shows as 600 and leads to blocks with
    // 600 bytes of data.
    view->findChild<QSlider*>(QStringLiteral("kelvra.qrs.sliceSize"))->setValue(6);
    EXPECT_EQ(labelText(*view, QStringLiteral("kelvra.qrs.sliceSizeValue")), QStringLiteral("600"));
    EXPECT_NE(view->generation(), generation);
    EXPECT_TRUE(view->currentImage().isNull()) << "the placeholder shows until the new stream's first frame";
    ASSERT_TRUE(waitForFrame(*view));
    // Reads the slice size back from the code itself, since the label could change without the
    // stream following it.
    const std::optional<QString> text = readQRText(view->currentImage());
    ASSERT_TRUE(text);
    const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(*text);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->data.size(), 600);

    sheet->close();
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
}

TEST(QRSSheet, ClosingStopsDrawing)
{
    QWidget window;
    window.show();
    // Built by hand instead of through present(), so the test decides when the sheet dies: the
    // view and generator are still queried after hide(), and the sheet is deleted at the end.
    auto* sheet = new PlatformSheet(new QRSSheet(QStringLiteral("Office"), makePayload(3000, PayloadKind::random)), { 400, 520 }, &window);
    sheet->open();
    auto* view = sheet->findChild<QRSDisplayView*>();
    ASSERT_TRUE(waitForFrame(*view));
    sheet->hide();
    QRSImageGenerator* generator = view->generator();
    QCoreApplication::processEvents();
    // The display's ticks stop, and a frame still rendering when the sheet went is dropped.
    for (const QTimer* timer : view->findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }
    ASSERT_TRUE(waitUntilIdle());
    // Taken only after pending work has settled, so a frame begun before the sheet was hidden
    // cannot change the number later.
    const qint64 drawn = generator->generatedUpTo();
    // On a running generator an advance makes room in the look-ahead and leads to another frame;
    // here the count must stay as it was.
    generator->advanceFrame();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(generator->generatedUpTo(), drawn) << "no frame is drawn once the sheet is gone";
    delete sheet;
}

TEST(QRSSheet, FramesOnScreenRebuildTheProfileWithItsName)
{
    const QByteArray profile = makePayload(12000, PayloadKind::text);
    QWidget window;
    window.show();
    QPointer<PlatformSheet> sheet = QRSSheet::present(&window, QStringLiteral("Café Büro"), profile);
    auto* view = sheet->findChild<QRSDisplayView*>();
    ASSERT_TRUE(waitForFrame(*view));
    LubyTransformDecoder decoder;
    bool complete = false;
    for (int frame = 0; frame < 2000 && !complete; ++frame) {
        // What a camera would see of the sheet: the frame as painted on screen.
        const QStringList texts = QRCodeDetector::detect(view->findChild<QWidget*>(QStringLiteral("kelvra.qrs.frame"))->grab().toImage());
        // A grab without a readable code gives no texts and just uses up one of the 2000 turns.
        // Texts that do not parse as a block are passed over.
        for (const QString& text : texts) {
            if (const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(text)) {
                complete = decoder.addBlock(*block);
            }
        }
        view->advanceFrame();
        // The loop never returns to the event loop by itself, so queued events and timers get
        // their turn here.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(complete);
    // The stream carries more than the profile: a header with file name and content type is split
    // off first. The name is the sheet's title plus .bpf, and its accented letters show that the
    // text encoding survives the trip.
    const BinaryMeta::FileWithMeta file = BinaryMeta::readFileHeaderMeta(decoder.getDecoded());
    EXPECT_EQ(file.file, profile);
    EXPECT_EQ(file.filename, QStringLiteral("Café Büro.bpf"));
    EXPECT_EQ(file.contentType, QStringLiteral("application/octet-stream"));
    sheet->close();
}
