/*
 * Takes camera frames to a single scan outcome. The session delivers into the sink, frameArrived()
 * passes frames to the reader, and each text that comes back is either a stream block for the
 * collector or a plain code that ends the scan. Collected streams end in streamCompleted(), and
 * outcomes leave through report(). m_didFinishScanning guards the end of this path: while it is
 * set, further texts and completions are ignored.
 */
#include "ApplicationLibrary/qrscanner/QRScannerController.h"

#include <QApplication>
#include <QPointer>
#include <QVideoSink>

namespace kelvra {

QRScannerController::QRScannerController(std::shared_ptr<QRScannerCameras> cameras, QObject* parent)
    : QObject(parent)
    , m_cameras(std::move(cameras))
    , m_sink(new QVideoSink(this))
    , m_reader(new QRFrameReader(this))
    , m_stream(new QRStreamCollector(this))
    , m_alertSound([] { QApplication::beep(); })
{
    // Capture may deliver on a thread of its own; the controller's thread takes it from here.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QRScannerController::frameArrived);
    connect(m_reader, &QRFrameReader::textRead, this, &QRScannerController::handleScannedPayload);
    connect(m_stream, &QRStreamCollector::progressChanged, this, &QRScannerController::progressChanged);
    connect(m_stream, &QRStreamCollector::framesScannedChanged, this, &QRScannerController::framesScannedChanged);
    connect(m_stream, &QRStreamCollector::sliceCountChanged, this, &QRScannerController::streamSliceCountChanged);
    connect(m_stream, &QRStreamCollector::completed, this, &QRScannerController::streamCompleted);
    loadCameras();
}

// Capture ends first, while the sink it delivers into and the other members still exist.
QRScannerController::~QRScannerController() { m_session.reset(); }

bool QRScannerController::isRunning() const { return m_session && m_session->isRunning(); }

// ---- Cameras and capture ----

void QRScannerController::loadCameras()
{
    m_availableCameras = m_cameras->cameras();
    // An earlier choice is kept even if the new list lacks it. In the constructor's call nobody is
    // connected to the signal yet, so the first selection has to be read, not awaited.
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
    // Without a session only the choice is remembered, and startScanning() opens that camera
    // later.
    if (!m_session) {
        return;
    }
    stopScanning();
    // A session belongs to one camera; unless it is dropped, startScanning() would just restart
    // the old one. Blocks collected so far stay in the collector.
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
    // The system default matters only while nothing is selected, as when the camera list was
    // empty.
    const std::optional<QRScannerCamera> camera = m_selectedCamera ? m_selectedCamera : m_cameras->defaultCamera();
    if (!camera) {
        report(QRScanError::cameraUnavailable());
        return;
    }
    // Held locally until opening succeeds: after a failure m_session stays null, so the next
    // startScanning() tries to open again.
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
    // Connected before start(), so that a failure during the start is reported too.
    connect(session.get(), &QRCaptureSession::failed, this, [this](const QRScanError& error) { report(error); });
    m_session = std::move(session);
    m_session->start();
}

// ---- Frames ----

void QRScannerController::frameArrived(const QVideoFrame& frame)
{
    m_latestFrame = frame;
    Q_EMIT latestFrameChanged();
    // An unusable frame is still published as the latest one, but not read.
    if (frame.isValid()) {
        m_reader->read(frame);
    }
}

// ---- Texts and blocks ----

void QRScannerController::handleScannedPayload(const QString& text)
{
    // One frame can hold several codes, and another frame may already be in the reader, so texts
    // can still arrive after the scan has ended.
    if (m_didFinishScanning) {
        return;
    }
    // Tried first, because a block's text would otherwise pass for a plain code and end the scan.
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

void QRScannerController::handleBlock(const EncodedBlock& block)
{
    if (m_didFinishScanning) {
        return;
    }
    if (!m_qrsMode) {
        m_qrsMode = true;
        Q_EMIT qrsModeChanged();
    }
    m_stream->add(block);
}

void QRScannerController::streamCompleted(const std::optional<QByteArray>& payload)
{
    if (m_didFinishScanning) {
        return;
    }
    m_didFinishScanning = true;
    stopScanning();
    m_alertSound();
    // No payload means that the collected stream could not be decoded.
    if (payload) {
        report(QRScanResult::qrsData(*payload));
        return;
    }
    const QPointer<QRScannerController> self(this);
    report(QRScanError::qrsDecodeFailed());
    // The result handler may close the sheet, and the controller with it.
    if (!self) {
        return;
    }
    // The user may point the camera at a good stream next without reopening the sheet.
    m_stream->reset();
    // Must be cleared before the restart; while it is set, handleScannedPayload() drops each text
    // it gets.
    m_didFinishScanning = false;
    startScanning();
}

// ---- Outcomes ----

void QRScannerController::report(const Outcome& outcome)
{
    // An outcome that comes while no handler is set is dropped, not kept for later.
    if (m_onScan) {
        m_onScan(outcome);
    }
}

} // namespace kelvra
