// Pictures of the sharing and scanning sheets in English, Arabic and Japanese, for a
// person to look at (test-output/qr/).

#include "tests/foundation/LanguageScope.h"
#include "tests/qr/ScannerTestSupport.h"
#include "tests/qr/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/QRCodeSheet.h"
#include "ApplicationLibrary/qr/QRSDisplayView.h"
#include "ApplicationLibrary/qr/QRSSheet.h"
#include "ApplicationLibrary/qrscanner/QRScannerController.h"
#include "ApplicationLibrary/qrscanner/QRScannerView.h"
#include "ApplicationLibrary/qr/URLQRCodeSheet.h"

#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Pending events are handled first, so that layout and text changes are in the picture. The
// assertion leaves only this helper: a picture that cannot be saved fails the test, but the ones
// after it are still taken.
void save(QWidget& widget, const QString& name, const QString& language)
{
    QCoreApplication::processEvents();
    const QString path = outputDirectory(QStringLiteral("qr")) + QLatin1Char('/') + name + QLatin1Char('-') + language + QStringLiteral(".png");
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Two devices, so that the picker has a choice to show.
std::shared_ptr<ScriptedCameras> twoCameras()
{
    return std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("usb-1"), QStringLiteral("Integrated Webcam")),
        scriptedCamera(QStringLiteral("usb-2"), QStringLiteral("Desk Camera HD")) });
}

// `distinct` different blocks of a stream of `k` slices, none touching the last slice: the stream
// never completes, so the sheet stays open for its picture whatever the blocks' luck.
QList<EncodedBlock> distinctBlocks(qint64 k, int distinct)
{
    // Sized so that k holds even if the stream grows a little when deflated, as random data does:
    // for k = 10 this is 1850 bytes, and up to 150 more still fit ten slices of 200.
    const QByteArray payload = makePayload(qsizetype(k * 200 - 150), PayloadKind::random);
    QList<EncodedBlock> chosen;
    QSet<QString> keys;
    for (const EncodedBlock& block : streamBlocks(payload, 200, 400)) {
        if (chosen.size() == distinct) {
            break;
        }
        // Single-slice blocks are left out as well, so that slices become known only through
        // overlaps between blocks. The key set drops repeats, which would not count as a different
        // block. If too few blocks qualify, the list comes back shorter than asked.
        if (block.indices.size() >= 2 && std::find(block.indices.begin(), block.indices.end(), k - 1) == block.indices.end() && !keys.contains(QRScannerController::blockKey(block))) {
            keys.insert(QRScannerController::blockKey(block));
            chosen.append(block);
        }
    }
    return chosen;
}

} // namespace

TEST(QRPictures, EverySheetInThreeLanguages)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        SCOPED_TRACE(language.toStdString());
        // Set before the window and sheets are built, because they take their texts while being
        // created.
        LanguageScope scope(language);
        QWidget window;
        window.resize(900, 700);
        window.show();

        {
            auto* sheet = QRSSheet::present(&window, QStringLiteral("Office"), makePayload(8000, PayloadKind::random));
            sheet->resize(420, 620);
            auto* view = sheet->findChild<QRSDisplayView*>();
            save(*sheet, QStringLiteral("qrs-placeholder"), language);
            // The test advances the frames itself while it waits, until the first code has been
            // drawn. The placeholder has to be saved before this, since it is gone once there is
            // an image.
            ASSERT_TRUE(waitUntil([&] {
                view->advanceFrame();
                return !view->currentImage().isNull();
            }, std::chrono::seconds(10)));
            save(*sheet, QStringLiteral("qrs-frame"), language);
            sheet->close();
        }
        {
            auto* sheet = QRCodeSheet::present(&window, QStringLiteral("Café Zürich"), QStringLiteral("https://example.com/p.json"));
            sheet->resize(420, 420);
            save(*sheet, QStringLiteral("qrcode-sheet"), language);
            sheet->close();
            auto* urlSheet = URLQRCodeSheet::present(&window, QStringLiteral("https://login.example.net/a/4f3c9e"), QStringLiteral("Auth URL"));
            urlSheet->resize(420, 480);
            save(*urlSheet, QStringLiteral("url-qrcode-sheet"), language);
            urlSheet->close();
        }
        {
            auto* sheet = QRScannerView::present(&window, [](QRScanResult) {}, twoCameras());
            sheet->resize(560, 460);
            auto* view = sheet->findChild<QRScannerView*>();
            QRScannerController& controller = view->controller();
            // The frame is put straight into the sink in place of a camera, so the preview shows a
            // picture.
            controller.videoSink()->setVideoFrame(videoFrame(codesPicture({ QStringLiteral("preview") }, 300).scaled(640, 300)));
            save(*sheet, QStringLiteral("scanner-picker"), language);
            struct Stage {
                qint64 k;
                int blocks;
                const char* name;
            };
            // The stages run from one block for sixty slices to twelve blocks for ten. Even that
            // last one stays unfinished, because no block touches slice 9. Each stage makes its
            // own random payload, so it is a new stream and does not continue the one before.
            for (const Stage& stage : { Stage { 60, 1, "scanner-stream-0" }, Stage { 10, 6, "scanner-stream-50" },
                     Stage { 10, 12, "scanner-stream-99" } }) {
                for (const EncodedBlock& block : distinctBlocks(stage.k, stage.blocks)) {
                    controller.handleScannedPayload(frameText(block));
                }
                save(*sheet, QString::fromLatin1(stage.name), language);
            }
            sheet->close();
        }
        {
            // No cameras at all, which leads to the alert for an unavailable camera.
            auto* sheet = QRScannerView::present(&window, [](QRScanResult) {}, std::make_shared<ScriptedCameras>());
            sheet->resize(560, 460);
            QMessageBox* box = nullptr;
            // The alert may open some time after present returns, so it is polled for until it is
            // visible. The lambda leaves the box it found in the outer variable for the picture.
            ASSERT_TRUE(waitUntil([&] {
                box = sheet->findChild<QMessageBox*>(QStringLiteral("alert"));
                return box && box->isVisible();
            }));
            save(*box, QStringLiteral("alert-unavailable"), language);
            sheet->close();
        }
        {
            auto cameras = std::make_shared<ScriptedCameras>(QList { scriptedCamera(QStringLiteral("v0"), QStringLiteral("Webcam")) });
            // Refused before the sheet is presented, so that its first attempt to use the camera
            // already meets the refusal. The device itself exists, which sets this alert apart
            // from the one above.
            cameras->denied.insert(QStringLiteral("v0"));
            auto* sheet = QRScannerView::present(&window, [](QRScanResult) {}, cameras);
            sheet->resize(560, 460);
            QMessageBox* box = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                box = sheet->findChild<QMessageBox*>(QStringLiteral("alert"));
                return box && box->isVisible();
            }));
            save(*box, QStringLiteral("alert-denied"), language);
            sheet->close();
        }
    }
}
