// The scanner sheet: its alerts, the camera picker, the stream overlay with its ring, and
// what reaches the presenter.

#include "tests/qr/ScannerTestSupport.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/CircularProgressView.h"
#include "ApplicationLibrary/qrscanner/QRScannerController.h"
#include "ApplicationLibrary/qrscanner/QRScannerView.h"

#include <QComboBox>
#include <QPointer>
#include <QMediaDevices>
#include <QPushButton>
#include <QTest>
#include <QVideoSink>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A window with the scanner sheet open on it, plus the results the sheet hands over. The sheet is
// held through a QPointer because closing it deletes it, which turns the pointer null. The view is
// a plain pointer into the sheet, so a test must not touch it once the sheet is gone.
struct OpenSheet {
    QWidget window;
    QList<QRScanResult> delivered;
    QPointer<PlatformSheet> sheet;
    QRScannerView* view = nullptr;

    explicit OpenSheet(std::shared_ptr<QRScannerCameras> cameras)
    {
        window.resize(800, 600);
        window.show();
        // The callback captures this object, so results land in its own list and it has to stay in
        // place while the sheet can still deliver.
        sheet = QRScannerView::present(&window, [this](QRScanResult result) { delivered.append(std::move(result)); }, std::move(cameras));
        view = sheet->findChild<QRScannerView*>();
        // Lets work queued by opening the sheet run before a test looks at the alert, the picker
        // or the sessions.
        QCoreApplication::processEvents();
    }
};

// The first camera in the list is the default one, so a sheet opened on these starts with usb-1.
std::shared_ptr<ScriptedCameras> twoCameras()
{
    return std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("usb-1"), QStringLiteral("Integrated Webcam")),
        scriptedCamera(QStringLiteral("usb-2"), QStringLiteral("Desk Camera HD")) });
}

} // namespace

TEST(QRScannerView, WithoutACameraTheSheetShowsWhyAndStaysOpen)
{
    // The machine's own cameras: CI has none.
    if (!QMediaDevices::videoInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    OpenSheet open(QRScannerCameras::system());
    ASSERT_TRUE(open.view->alert());
    EXPECT_EQ(open.view->alert()->title, QStringLiteral("Failed to scan QR code"));
    EXPECT_EQ(open.view->alert()->message, QStringLiteral("Camera is not available"));
    // The pointer is tested first because a sheet that closed itself would already be deleted.
    EXPECT_TRUE(open.sheet && open.sheet->isVisible());
    // isVisibleTo asks whether the picker itself is hidden inside the view, whatever the state of
    // the window around it.
    EXPECT_FALSE(open.view->findChild<QWidget*>(QStringLiteral("kelvra.qrScanner.cameraPicker"))->isVisibleTo(open.view));
}

TEST(QRScannerView, ARefusedCameraGetsItsOwnAlert)
{
    auto cameras = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("v0"), QStringLiteral("Webcam")) });
    // Opening v0 now throws permissionDenied, so the alert comes from the refusal and not from an
    // empty camera list.
    cameras->denied.insert(QStringLiteral("v0"));
    OpenSheet open(cameras);
    ASSERT_TRUE(open.view->alert());
    EXPECT_EQ(open.view->alert()->title, QStringLiteral("Camera Access Denied"));
    EXPECT_TRUE(open.view->alert()->message.contains(QStringLiteral("privacy settings")));
    ASSERT_TRUE(open.view->alert()->primaryButton);
    EXPECT_TRUE(open.sheet->isVisible());
}

TEST(QRScannerView, TwoCamerasOfferAPickerThatSwitchesCapture)
{
    auto cameras = twoCameras();
    OpenSheet open(cameras);
    auto* picker = open.view->findChild<QComboBox*>(QStringLiteral("kelvra.qrScanner.cameraPicker"));
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(1), QStringLiteral("Desk Camera HD"));
    // The first camera is opened without any choice made in the picker.
    EXPECT_EQ(cameras->opened, QStringList { QStringLiteral("usb-1") });
    EXPECT_EQ(cameras->running, 1);

    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand after moving the index.
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(cameras->opened, QStringList { QStringLiteral("usb-1") }) << "the selected camera changes nothing";
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    EXPECT_EQ(cameras->opened, (QStringList { QStringLiteral("usb-1"), QStringLiteral("usb-2") }));
    // Two cameras were opened but one session runs, so switching has stopped the session of usb-1
    // as well as starting that of usb-2.
    EXPECT_EQ(cameras->running, 1);

    QTest::keyClick(open.view, Qt::Key_Escape);
    // The wait ends when the sheet is deleted and not merely hidden. From here on the view pointer
    // is dangling, so the checks below use the cameras and the delivered list.
    ASSERT_TRUE(waitUntil([&] { return !open.sheet; }));
    EXPECT_EQ(cameras->running, 0) << "closing stops the camera";
    EXPECT_TRUE(open.delivered.isEmpty());
}

TEST(QRScannerView, APlainCodeClosesTheSheetAndThenReachesThePresenter)
{
    OpenSheet open(twoCameras());
    const QString link = QStringLiteral("kelvra://import-remote-profile?url=https%3A%2F%2Fexample.com#Home");
    // Scripted sessions produce no pictures, so the test plays the camera and puts a frame
    // straight into the sink the controller reads from.
    open.view->controller().videoSink()->setVideoFrame(videoFrame(codesPicture({ link })));
    ASSERT_TRUE(waitUntil([&] { return !open.delivered.isEmpty(); }));
    // By the time the result arrives the sheet may be deleted or just hidden, and either counts as
    // closed.
    EXPECT_FALSE(open.sheet && open.sheet->isVisible());
    EXPECT_EQ(open.delivered.first(), QRScanResult::qrCode(link));
}

TEST(QRScannerView, AFailedStreamShowsTheAlertAndAGoodOneStillCompletes)
{
    OpenSheet open(twoCameras());
    QRScannerController& controller = open.view->controller();
    // Even uncompressed, 2000 bytes in slices of 300 fill 7 slices, so 80 blocks are far more than
    // the decoder should need to reach its final check.
    QList<EncodedBlock> crafted = streamBlocks(makePayload(2000, PayloadKind::text), 300, 80);
    for (EncodedBlock& block : crafted) {
        // The same mask goes on each block, so blocks that agreed on a checksum still agree on the
        // changed one. The stream therefore looks consistent and fails when the rebuilt data is
        // checked.
        block.checksum ^= 0x00FF00FFu;
    }
    for (const EncodedBlock& block : crafted) {
        if (open.view->alert()) {
            break;
        }
        // The text goes directly to the controller, which skips rendering and detection and leaves
        // decoding as the only thing that can fail.
        controller.handleScannedPayload(frameText(block));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return open.view->alert().has_value(); }));
    EXPECT_EQ(open.view->alert()->title, QStringLiteral("Failed to scan QR code"));
    EXPECT_EQ(open.view->alert()->message, QStringLiteral("Failed to decode QRS data"));
    EXPECT_TRUE(open.sheet->isVisible());
    // Clears the first failure so that the good stream starts with no alert in the way, on the
    // same sheet and controller.
    open.view->setAlert(std::nullopt);

    const QByteArray payload = BinaryMeta::appendFileHeaderMeta(makePayload(2000, PayloadKind::text), QStringLiteral("Home.bpf"),
        QString::fromLatin1(BinaryMeta::defaultContentType));
    // The finished stream closes the sheet, which goes with its controller, one turn before
    // the result is handed over.
    const QPointer<QRScannerView> view(open.view);
    for (const EncodedBlock& block : streamBlocks(payload, 300, 80)) {
        // The controller reference dies with the view, so this check has to come before each use
        // of it.
        if (!open.delivered.isEmpty() || !view) {
            break;
        }
        controller.videoSink()->setVideoFrame(videoFrame(codesPicture({ frameText(block) })));
        // Waits for detection of this frame to end before sending the next, so that no frame
        // arrives while the last is still being read. The view is tested first because the
        // controller may be gone by then.
        ASSERT_TRUE(waitUntil([&] { return !view || !controller.detecting(); }));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return !open.delivered.isEmpty(); }));
    // The presenter gets the whole container, header included, and not just the file inside it.
    EXPECT_EQ(open.delivered.first(), QRScanResult::qrsData(payload));
}

// The ring is full at more frames than slices: 6 frames for 10 slices give 0.5 and 12 give 1.0. A
// further 30 stay at 1.0, and the text stops at 99%. With a slice count of 0 the share is 0 and
// there is no text.
TEST(QRScannerView, TheRingShowsCollectedBlocksAgainstTheSliceCount)
{
    struct Case {
        int frames;
        qint64 k;
        QString percent;
        double share;
    };
    for (const Case& test : { Case { 6, 10, QStringLiteral("50%"), 0.5 }, Case { 12, 10, QStringLiteral("99%"), 1.0 },
             Case { 30, 10, QStringLiteral("99%"), 1.0 }, Case { 3, 0, QString(), 0.0 } }) {
        SCOPED_TRACE(test.frames);
        const double share = QRScannerView::ringProgress(test.frames, test.k);
        EXPECT_DOUBLE_EQ(share, test.share);
        CircularProgressView ring(0, 0, 96, 8);
        ring.setProgress(share, test.k);
        EXPECT_EQ(ring.percentText(), test.percent);
    }
}

TEST(QRScannerView, TheOverlayAppearsWithTheFirstStreamBlock)
{
    OpenSheet open(twoCameras());
    auto* overlay = open.view->findChild<QWidget*>(QStringLiteral("kelvra.qrScanner.overlay"));
    auto* ring = open.view->findChild<CircularProgressView*>();
    ASSERT_TRUE(overlay && ring);
    EXPECT_FALSE(overlay->isVisible());
    // Random bytes do not compress, so 30000 of them in slices of 500 need about 60 slices and one
    // block cannot finish the stream and close the sheet.
    const QList<EncodedBlock> blocks = streamBlocks(makePayload(30000, PayloadKind::random), 500, 3);
    open.view->controller().handleScannedPayload(frameText(blocks.first()));
    // No events are processed in between, so the overlay has to be shown within the call itself.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(ring->total(), blocks.first().k);
}
