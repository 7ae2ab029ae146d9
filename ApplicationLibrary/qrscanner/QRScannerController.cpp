#include "ApplicationLibrary/qrscanner/QRScannerController.h"

#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qrscanner/QRCodeDetector.h"

#include <QApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <QVideoSink>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace kelvra {

struct QRScannerController::DecodeStep {
    // The decoder took the block (a refused block or one after completion changes nothing).
    bool accepted = false;
    double progress = 0;
    bool complete = false;
    // The assembled payload once complete; none when it did not assemble.
    std::optional<QByteArray> payload;
};

namespace {

QThreadPool* serialQueue(const QString& name, QObject* parent)
{
    auto* queue = new QThreadPool(parent);
    queue->setObjectName(name);
    queue->setMaxThreadCount(1);
    return queue;
}

} // namespace

QRScannerController::QRScannerController(std::shared_ptr<QRScannerCameras> cameras, QObject* parent)
    : QObject(parent)
    , m_cameras(std::move(cameras))
    , m_sink(new QVideoSink(this))
    , m_alertSound([] { QApplication::beep(); })
    , m_detectionQueue(serialQueue(QStringLiteral("QRScannerQueue"), this))
    , m_decodingQueue(serialQueue(QStringLiteral("QRSDecoding"), this))
{
    // Capture may deliver on a thread of its own; the controller's thread takes it from here.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QRScannerController::frameArrived);
    loadCameras();
}

QRScannerController::~QRScannerController()
{
    m_session.reset();
    m_detectionQueue->waitForDone();
    m_decodingQueue->waitForDone();
}

bool QRScannerController::isRunning() const { return m_session && m_session->isRunning(); }

// ---- Cameras and capture ----

void QRScannerController::loadCameras()
{
    m_availableCameras = m_cameras->cameras();
    if (!m_selectedCamera && !m_availableCameras.isEmpty()) {
        m_selectedCamera = m_availableCameras.first();
        Q_EMIT selectedCameraChanged();
    }
}

void QRScannerController::switchCamera(const QRScannerCamera& camera)
{
    if (m_selectedCamera && m_selectedCamera->uniqueID == camera.uniqueID) {
        return;
    }
    m_selectedCamera = camera;
    m_didFinishScanning = false;
    Q_EMIT selectedCameraChanged();
    if (!m_session) {
        return;
    }
    stopScanning();
    m_session.reset();
    startScanning();
}

void QRScannerController::startScanning()
{
    if (m_session) {
        if (!m_session->isRunning()) {
            m_session->start();
        }
        return;
    }
    setupCaptureSession();
}

void QRScannerController::stopScanning()
{
    if (m_session) {
        m_session->stop();
    }
}

void QRScannerController::setupCaptureSession()
{
    const std::optional<QRScannerCamera> camera = m_selectedCamera ? m_selectedCamera : m_cameras->defaultCamera();
    if (!camera) {
        report(QRScanError::cameraUnavailable());
        return;
    }
    std::unique_ptr<QRCaptureSession> session;
    try {
        session = m_cameras->open(*camera, m_sink);
    } catch (const QRScanError& error) {
        report(error);
        return;
    } catch (...) {
        report(QRScanError::scanFailed(describeError(std::current_exception())));
        return;
    }
    connect(session.get(), &QRCaptureSession::failed, this, [this](const QRScanError& error) { report(error); });
    m_session = std::move(session);
    m_session->start();
}

// ---- Frames ----

void QRScannerController::frameArrived(const QVideoFrame& frame)
{
    m_latestFrame = frame;
    Q_EMIT latestFrameChanged();
    if (!frame.isValid()) {
        return;
    }
    if (m_detecting) {
        // Only the newest frame waits; older ones would only delay what the camera sees now.
        m_pendingFrame = frame;
        return;
    }
    detectFrames(QPointer(this), frame);
}

QCoro::Task<void> QRScannerController::detectFrames(Self self, QVideoFrame frame)
{
    self->m_detecting = true;
    while (true) {
        const QStringList texts = co_await QtConcurrent::run(self->m_detectionQueue, [frame] { return QRCodeDetector::detect(frame); });
        if (!self) {
            co_return;
        }
        for (const QString& text : texts) {
            self->handleScannedPayload(text);
        }
        if (!self->m_pendingFrame) {
            break;
        }
        frame = *std::exchange(self->m_pendingFrame, std::nullopt);
    }
    self->m_detecting = false;
}

// ---- Texts and blocks ----

void QRScannerController::handleScannedPayload(const QString& text)
{
    if (m_didFinishScanning) {
        return;
    }
    if (const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(text)) {
        handleBlock(*block);
        return;
    }
    if (m_qrsMode) {
        // Once a stream is being collected, stray plain codes around it are noise.
        return;
    }
    m_didFinishScanning = true;
    m_alertSound();
    report(QRScanResult::qrCode(text));
}

QString QRScannerController::blockKey(const EncodedBlock& block)
{
    std::vector<qint64> indices = block.indices;
    std::sort(indices.begin(), indices.end());
    QStringList parts;
    parts.reserve(qsizetype(indices.size()));
    for (qint64 index : indices) {
        parts.append(QString::number(index));
    }
    return QString::number(block.checksum) + QLatin1Char(':') + parts.join(QLatin1Char(','));
}

void QRScannerController::handleBlock(const EncodedBlock& block)
{
    if (m_didFinishScanning) {
        return;
    }
    if (!m_qrsMode) {
        m_qrsMode = true;
        Q_EMIT qrsModeChanged();
    }
    if (!m_decoder || (m_streamChecksum && *m_streamChecksum != block.checksum)) {
        resetStream();
        startStream(block);
    }
    const QString key = blockKey(block);
    if (m_seenBlockIds.contains(key)) {
        return;
    }
    m_seenBlockIds.insert(key);
    setFramesScanned(m_framesScanned + 1);
    decodeBlock(QPointer(this), m_decoder, block);
}

void QRScannerController::startStream(const EncodedBlock& block)
{
    m_decoder = std::make_shared<LubyTransformDecoder>();
    m_streamChecksum = block.checksum;
    m_streamSliceCount = block.k;
    Q_EMIT streamSliceCountChanged();
}

void QRScannerController::resetStream()
{
    m_decoder.reset();
    m_streamChecksum.reset();
    m_seenBlockIds.clear();
    setProgress(0);
    setFramesScanned(0);
    if (m_streamSliceCount != 0) {
        m_streamSliceCount = 0;
        Q_EMIT streamSliceCountChanged();
    }
}

QCoro::Task<void> QRScannerController::decodeBlock(Self self, std::shared_ptr<LubyTransformDecoder> decoder, EncodedBlock block)
{
    const DecodeStep step = co_await QtConcurrent::run(self->m_decodingQueue, [decoder, block] {
        DecodeStep result;
        const std::optional<EncodedBlock>& meta = decoder->meta();
        if (meta && decoder->decodedCount() >= meta->k) {
            // Complete already: the payload went out with the block that completed it.
            return result;
        }
        try {
            result.complete = decoder->addBlock(block);
        } catch (...) {
            // A block the decoder refuses belongs to no stream it can finish; drop it.
            return result;
        }
        result.accepted = true;
        const qint64 k = decoder->meta() ? decoder->meta()->k : 0;
        result.progress = k >= 1 ? double(decoder->decodedCount()) / double(k) : 0;
        if (result.complete) {
            try {
                result.payload = decoder->getDecoded();
            } catch (...) {
                result.payload.reset();
            }
        }
        return result;
    });
    if (self) {
        self->finishDecodeStep(decoder, step);
    }
}

void QRScannerController::finishDecodeStep(const std::shared_ptr<LubyTransformDecoder>& decoder, const DecodeStep& step)
{
    // A step of a stream that was replaced meanwhile says nothing about the current one.
    if (m_didFinishScanning || !step.accepted || decoder != m_decoder) {
        return;
    }
    setProgress(step.progress);
    if (!step.complete) {
        return;
    }
    m_didFinishScanning = true;
    stopScanning();
    m_alertSound();
    if (step.payload) {
        report(QRScanResult::qrsData(*step.payload));
        return;
    }
    report(QRScanError::qrsDecodeFailed());
    // The user may point the camera at a good stream next without reopening the sheet.
    resetStream();
    m_didFinishScanning = false;
    startScanning();
}

// ---- Outcomes ----

void QRScannerController::report(const Outcome& outcome)
{
    if (m_onScan) {
        m_onScan(outcome);
    }
}

void QRScannerController::setProgress(double progress)
{
    if (m_progress != progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }
}

void QRScannerController::setFramesScanned(int count)
{
    if (m_framesScanned != count) {
        m_framesScanned = count;
        Q_EMIT framesScannedChanged();
    }
}

} // namespace kelvra
