// One 512-pixel camera frame through the scanner's pipeline (into the video sink, read on
// the detection worker, the text handled on the main thread) against the QR reader alone on
// the same picture, measured in the same run.

#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"
#include "ApplicationLibrary/qrscanner/QRScannerController.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

using namespace kelvra;

namespace {

class NoCameras : public QRScannerCameras {
public:
    QList<QRScannerCamera> cameras() const override { return {}; }
    std::optional<QRScannerCamera> defaultCamera() const override { return std::nullopt; }
    std::unique_ptr<QRCaptureSession> open(const QRScannerCamera&, QVideoSink*) override { throw QRScanError::cameraUnavailable(); }
};

// A stream frame as a camera would show it: the code on white, 512 × 512.
QImage framePicture()
{
    QByteArray payload(20000, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char& byte : payload) {
        byte = char(random.bounded(256));
    }
    const LubyTransformEncoder encoder(payload, 500, true);
    return QRSImageGenerator::renderQRImage(QRSImageGenerator::frameText(encoder.drawBlock()), Qt::black, Qt::white, 512);
}

QVideoFrame videoFrame(const QImage& image)
{
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(bgra.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < bgra.height(); ++y) {
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), bgra.constScanLine(y), size_t(bgra.width()) * 4);
    }
    frame.unmap();
    return frame;
}

void readerAlone(benchmark::State& state)
{
    const QImage gray = framePicture().convertToFormat(QImage::Format_Grayscale8);
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    for (auto _ : state) {
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
        benchmark::DoNotOptimize(ZXing::ReadBarcodes(view, hints));
    }
}
BENCHMARK(readerAlone)->Name("reader_alone")->Unit(benchmark::kMillisecond)->UseRealTime();

void scannerPipeline(benchmark::State& state)
{
    QRScannerController controller(std::make_shared<NoCameras>());
    controller.setAlertSound([] {});
    // The sink passes a frame on only when it differs from the last one, as a camera's do.
    const QImage picture = framePicture();
    const QVideoFrame frames[] = { videoFrame(picture), videoFrame(picture) };
    int next = 0;
    for (auto _ : state) {
        controller.videoSink()->setVideoFrame(frames[next]);
        next = 1 - next;
        while (controller.detecting()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    if (controller.framesScanned() != 1) {
        state.SkipWithError("the frame was not read");
    }
}
BENCHMARK(scannerPipeline)->Name("scanner_pipeline")->Unit(benchmark::kMillisecond)->UseRealTime();

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double alone = bench::timeOf(runs, "reader_alone");
    const double pipeline = bench::timeOf(runs, "scanner_pipeline");
    if (alone > 0 && pipeline > 0) {
        std::printf("512 px frame: pipeline %.2f ms   reader alone %.2f ms   ratio %.2f\n", pipeline, alone, pipeline / alone);
    }
    return true;
});

} // namespace
