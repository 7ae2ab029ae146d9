// The scanner controller without a camera: camera frames made from rendered QR codes go into
// its video sink, as capture would deliver them.

#include "tests/qr/ScannerTestSupport.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qrscanner/QRScannerController.h"

#include <QVideoSink>

#include <gtest/gtest.h>

#include <random>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Collects what a controller reports. The controller's callbacks keep a reference to it, so it
// must outlive the controller; the tests declare it first, as locals are destroyed in reverse
// order.
struct Recorder {
    QList<QRScanResult> results;
    QList<QRScanError::Code> errors;
    int beeps = 0;
};

// Without a camera list it supplies one scripted camera, enough for tests that feed pictures
// straight into the video sink. Tests that check opening and stopping pass their own list and keep
// a pointer to it.
std::unique_ptr<QRScannerController> makeController(Recorder& recorder, std::shared_ptr<ScriptedCameras> cameras = {})
{
    if (!cameras) {
        cameras = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("cam-1"), QStringLiteral("Camera 1")) });
    }
    auto controller = std::make_unique<QRScannerController>(cameras);
    controller->setAlertSound([&recorder] { ++recorder.beeps; });
    controller->setOnScan([&recorder](const QRScannerController::Outcome& outcome) {
        // An outcome holds either a result or an error, so whatever is not a result can be fetched
        // as an error.
        if (const auto* result = std::get_if<QRScanResult>(&outcome)) {
            recorder.results.append(*result);
        } else {
            recorder.errors.append(std::get<QRScanError>(outcome).code());
        }
    });
    return controller;
}

// Hands one camera frame to the controller and waits until it has been read.
void feed(QRScannerController& controller, const QImage& picture)
{
    controller.videoSink()->setVideoFrame(videoFrame(picture));
    // Reading goes on after the frame is handed over. Sending the next one earlier could lose
    // frames, because those that arrive during a read wait and only the newest is kept.
    ASSERT_TRUE(waitUntil([&] { return !controller.detecting(); }));
    // Gives events still in the queue a turn before the caller asserts.
    QCoreApplication::processEvents();
}

void feedBlock(QRScannerController& controller, const EncodedBlock& block)
{
    feed(controller, codesPicture({ frameText(block) }));
}

// The size counts only the text; the header with name and content type comes on top, so the
// streamed payload is longer.
QByteArray profilePayload(qsizetype size)
{
    return BinaryMeta::appendFileHeaderMeta(makePayload(size, PayloadKind::text), QStringLiteral("Work.bpf"),
        QString::fromLatin1(BinaryMeta::defaultContentType));
}

} // namespace

TEST(QRScannerController, APlainCodeIsDeliveredOnceWithOneBeep)
{
    Recorder recorder;
    auto controller = makeController(recorder);
    const QString link = QStringLiteral("kelvra://import-remote-profile?url=https%3A%2F%2Fexample.com%2Fp#Caf%C3%A9");
    feed(*controller, codesPicture({ link, QStringLiteral("second code") }));
    ASSERT_EQ(recorder.results.size(), 1);
    EXPECT_EQ(recorder.results.first().kind, QRScanResult::Kind::qrCode);
    // Both codes are in the same picture and the order in which they are found is not fixed, so
    // either may be the one delivered.
    EXPECT_TRUE(recorder.results.first().string == link || recorder.results.first().string == QStringLiteral("second code"));
    EXPECT_EQ(recorder.beeps, 1);
    EXPECT_TRUE(controller->didFinishScanning());

    feed(*controller, codesPicture({ QStringLiteral("third code") }));
    EXPECT_EQ(recorder.results.size(), 1) << "nothing after the first result";
    EXPECT_EQ(recorder.beeps, 1);
}

TEST(QRScannerController, AStreamArrivingShuffledWithLossesAndRepeatsGivesItsPayload)
{
    const QByteArray payload = profilePayload(50 * 1024);
    QList<EncodedBlock> blocks = streamBlocks(payload, 500, 400);
    // The fixed seed makes shuffling, losses and repeats the same on each run with a given
    // standard library, so a failure can be reproduced.
    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    Recorder recorder;
    auto controller = makeController(recorder);
    QSet<QString> fed;
    // Stops at the first result, so the tail of the list may never be shown; fed holds only the
    // keys of blocks that were.
    for (qsizetype i = 0; i < blocks.size() && recorder.results.isEmpty(); ++i) {
        if (random() % 5 == 0) {
            continue; // a fifth of the frames never reach the camera
        }
        const EncodedBlock& block = blocks.at(i);
        feedBlock(*controller, block);
        fed.insert(QRScannerController::blockKey(block));
        if (random() % 4 == 0) {
            feedBlock(*controller, block); // shown again while the camera looked
        }
    }
    // A block can still be decoding after its frame has been read, so the result may come a little
    // after the last feed.
    ASSERT_TRUE(waitUntil([&] { return !recorder.results.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(controller->qrsMode());
    ASSERT_EQ(recorder.results.size(), 1);
    EXPECT_EQ(recorder.results.first().kind, QRScanResult::Kind::qrsData);
    EXPECT_EQ(recorder.results.first().data, payload);
    EXPECT_TRUE(recorder.errors.isEmpty());
    // The counter follows distinct blocks, not camera frames: a block shown twice adds one to it
    // and one key to the set.
    EXPECT_EQ(controller->framesScanned(), controller->seenBlockIds().size());
    EXPECT_LE(controller->seenBlockIds().size(), fed.size());
    // subtract() changes the set it is called on, hence the copy. Whatever is left in it was
    // counted without having been shown.
    QSet<QString> unshown = controller->seenBlockIds();
    EXPECT_TRUE(unshown.subtract(fed).isEmpty()) << "only blocks that were shown count";
}

TEST(QRScannerController, BlocksCountOncePerSetOfSlices)
{
    EncodedBlock block;
    block.checksum = 3421;
    block.indices = { 7, 0, 4 };
    // The key is the checksum, a colon and the slice indices in ascending order, so 7, 0, 4
    // becomes 0,4,7 and the order in which a block lists its slices makes no difference.
    EXPECT_EQ(QRScannerController::blockKey(block), QStringLiteral("3421:0,4,7"));

    const QList<EncodedBlock> blocks = streamBlocks(profilePayload(4000), 200, 60);
    // A block of a single slice would read the same reversed and prove nothing, so one with two or
    // more is needed.
    const auto multi = std::find_if(blocks.begin(), blocks.end(), [](const EncodedBlock& b) { return b.indices.size() >= 2; });
    ASSERT_NE(multi, blocks.end());
    EncodedBlock reordered = *multi;
    std::reverse(reordered.indices.begin(), reordered.indices.end());
    ASSERT_NE(reordered.indices, multi->indices);

    Recorder recorder;
    auto controller = makeController(recorder);
    feedBlock(*controller, *multi);
    feedBlock(*controller, *multi);
    // Same checksum, slices and data with only the index order turned round, so it has the key of
    // the block before it and must not raise the count.
    feedBlock(*controller, reordered);
    EXPECT_EQ(controller->framesScanned(), 1);
    EXPECT_EQ(controller->seenBlockIds(), QSet { QRScannerController::blockKey(*multi) });
}

TEST(QRScannerController, InStreamModePlainCodesAreIgnoredAndAnotherStreamStartsOver)
{
    const QList<EncodedBlock> first = streamBlocks(profilePayload(20000), 500, 6);
    const QList<EncodedBlock> second = streamBlocks(profilePayload(9000), 300, 2);
    // The checksum sets one stream apart from another; with equal ones the later block would not
    // count as a new stream.
    ASSERT_NE(first.first().checksum, second.first().checksum);
    Recorder recorder;
    auto controller = makeController(recorder);
    feedBlock(*controller, first.at(0));
    feedBlock(*controller, first.at(1));
    ASSERT_TRUE(controller->qrsMode());
    // Blocks pick their slices at random, so the two may name the same set and count once. The
    // size of a set of their keys gives the right number, 2 or 1, in either case.
    EXPECT_EQ(controller->framesScanned(), int(QSet { QRScannerController::blockKey(first.at(0)), QRScannerController::blockKey(first.at(1)) }.size()));
    EXPECT_EQ(controller->streamSliceCount(), first.first().k);

    feed(*controller, codesPicture({ QStringLiteral("https://example.com/plain") }));
    EXPECT_TRUE(recorder.results.isEmpty()) << "a plain code in stream mode";
    EXPECT_EQ(recorder.beeps, 0);

    // One block of the other stream is enough to forget the first: the count starts again at 1 and
    // only the new key remains.
    feedBlock(*controller, second.at(0));
    EXPECT_TRUE(controller->qrsMode());
    EXPECT_EQ(controller->framesScanned(), 1);
    EXPECT_EQ(controller->seenBlockIds(), QSet { QRScannerController::blockKey(second.at(0)) });
    EXPECT_EQ(controller->streamSliceCount(), second.first().k);
}

TEST(QRScannerController, AStreamThatDoesNotAssembleIsReportedAndScanningGoesOn)
{
    const QByteArray good = profilePayload(3000);
    QList<EncodedBlock> crafted = streamBlocks(profilePayload(3000), 400, 80);
    // Every block agrees on a checksum that the assembled payload will not have.
    for (EncodedBlock& block : crafted) {
        block.checksum ^= 0x5A5A5A5Au;
    }
    Recorder recorder;
    auto cameras = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("cam-1"), QStringLiteral("Camera 1")) });
    auto controller = makeController(recorder, cameras);
    controller->startScanning();
    ASSERT_EQ(cameras->running, 1);
    // Ends with the first error, since a crafted block sent after it would begin a new attempt and
    // the count checked below would no longer be 0.
    for (const EncodedBlock& block : crafted) {
        if (!recorder.errors.isEmpty()) {
            break;
        }
        // The text goes in directly, without picture or detection, because only the assembly is
        // under test here.
        controller->handleScannedPayload(frameText(block));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return !recorder.errors.isEmpty(); }));
    EXPECT_EQ(recorder.errors, QList { QRScanError::Code::qrsDecodeFailed });
    EXPECT_FALSE(controller->didFinishScanning());
    // The failed stream has been cleared away, so the next one starts from nothing on the same
    // controller.
    EXPECT_EQ(controller->framesScanned(), 0);
    EXPECT_EQ(cameras->running, 1) << "capture goes on for the next stream";

    // Sent as pictures through the video sink this time, to show that the whole path still works
    // after a failure.
    for (const EncodedBlock& block : streamBlocks(good, 400, 80)) {
        if (!recorder.results.isEmpty()) {
            break;
        }
        feedBlock(*controller, block);
    }
    ASSERT_TRUE(waitUntil([&] { return !recorder.results.isEmpty(); }));
    EXPECT_EQ(recorder.results.first().data, good);
    EXPECT_EQ(cameras->running, 0) << "a complete stream stops capture";
}

TEST(QRScannerController, CamerasAndCapture)
{
    Recorder recorder;
    auto none = std::make_shared<ScriptedCameras>();
    auto lonely = makeController(recorder, none);
    EXPECT_TRUE(lonely->availableCameras().isEmpty());
    // With an empty list nothing is selected, and starting reports an error instead of opening a
    // camera.
    EXPECT_FALSE(lonely->selectedCamera());
    lonely->startScanning();
    EXPECT_EQ(recorder.errors, QList { QRScanError::Code::cameraUnavailable });

    Recorder two;
    auto cameras = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("a"), QStringLiteral("Built-in")),
        scriptedCamera(QStringLiteral("b"), QStringLiteral("USB")) });
    auto controller = makeController(two, cameras);
    ASSERT_TRUE(controller->selectedCamera());
    // The first camera in the list is the one selected by default.
    EXPECT_EQ(controller->selectedCamera()->uniqueID, QStringLiteral("a"));
    controller->startScanning();
    controller->switchCamera(cameras->cameras().at(0));
    // opened lists the cameras in the order they were opened. A second entry for a would mean that
    // capture was restarted for no reason.
    EXPECT_EQ(cameras->opened, QStringList { QStringLiteral("a") }) << "the selected camera changes nothing";
    controller->switchCamera(cameras->cameras().at(1));
    EXPECT_EQ(cameras->opened, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // One and not two: the first camera's capture ended when the second was opened.
    EXPECT_EQ(cameras->running, 1);
    controller->stopScanning();
    EXPECT_EQ(cameras->running, 0);

    Recorder refused;
    auto locked = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("v"), QStringLiteral("Webcam")) });
    // The camera is listed but refuses to open, which must be reported differently from having no
    // camera at all.
    locked->denied.insert(QStringLiteral("v"));
    auto denied = makeController(refused, locked);
    denied->startScanning();
    EXPECT_EQ(refused.errors, QList { QRScanError::Code::permissionDenied });
}
