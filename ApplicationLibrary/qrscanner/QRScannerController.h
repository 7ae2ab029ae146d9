#pragma once
// The camera side of the QR scanner sheet: finds the cameras, runs capture into its video
// sink, reads the QR codes of each frame and tells a plain code from a frame of an animated
// QR stream. A plain code is delivered as it is; stream blocks are de-duplicated and fed to
// a fountain decoder until the payload is whole. Every outcome goes to one result handler.
//
// Its parts: the frame reader (QRFrameReader) reads the codes of the newest frame on a worker;
// the stream collector (QRStreamCollector) gathers a stream's blocks and assembles its payload.
// The controller owns the cameras, capture and whether scanning has finished. Main thread.

#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qr/QRScanError.h"
#include "ApplicationLibrary/qr/QRScanResult.h"
#include "ApplicationLibrary/qrscanner/QRFrameReader.h"
#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"
#include "ApplicationLibrary/qrscanner/QRStreamCollector.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QVideoSink;

namespace kelvra {

class QRScannerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kelvra::QRScannerCamera> availableCameras READ availableCameras CONSTANT)
    Q_PROPERTY(std::optional<kelvra::QRScannerCamera> selectedCamera READ selectedCamera NOTIFY selectedCameraChanged)
    Q_PROPERTY(bool qrsMode READ qrsMode NOTIFY qrsModeChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int framesScanned READ framesScanned NOTIFY framesScannedChanged)
    Q_PROPERTY(qint64 streamSliceCount READ streamSliceCount NOTIFY streamSliceCountChanged)

public:
    using Outcome = std::variant<QRScanResult, QRScanError>;
    using ResultHandler = std::function<void(const Outcome&)>;

    explicit QRScannerController(std::shared_ptr<QRScannerCameras> cameras = QRScannerCameras::system(), QObject* parent = nullptr);
    ~QRScannerController() override;

    const QList<QRScannerCamera>& availableCameras() const { return m_availableCameras; }
    const std::optional<QRScannerCamera>& selectedCamera() const { return m_selectedCamera; }
    // Stream mode: from the first stream block on, for the rest of the controller's life.
    bool qrsMode() const { return m_qrsMode; }
    // Decoded slices ÷ slice count of the current stream.
    double progress() const { return m_stream->progress(); }
    // Distinct blocks accepted for the current stream.
    int framesScanned() const { return m_stream->framesScanned(); }
    // The slice count of the current stream; 0 before its first block.
    qint64 streamSliceCount() const { return m_stream->sliceCount(); }
    bool didFinishScanning() const { return m_didFinishScanning; }
    // A frame is being read (frames that arrive meanwhile wait, the newest only).
    bool detecting() const { return m_reader->detecting(); }
    bool isRunning() const;
    // The keys of the blocks accepted for the current stream ("3421:0,4,7").
    const QSet<QString>& seenBlockIds() const { return m_stream->seenBlockIds(); }

    // Where capture delivers frames; tests feed frames here.
    QVideoSink* videoSink() const { return m_sink; }
    // The last frame the sink received, for the preview.
    const QVideoFrame& latestFrame() const { return m_latestFrame; }

    void setOnScan(ResultHandler handler) { m_onScan = std::move(handler); }
    // The sound of a delivered code (the desktop's bell by default).
    void setAlertSound(std::function<void()> sound) { m_alertSound = std::move(sound); }

    void loadCameras();
    // Another camera: capture restarts with it; the same one changes nothing.
    void switchCamera(const QRScannerCamera& camera);
    void startScanning();
    void stopScanning();
    void setupCaptureSession();

    // One text read from a frame; a stream block goes to handleBlock.
    void handleScannedPayload(const QString& text);
    void handleBlock(const EncodedBlock& block);

    // "checksum:sorted,indices".
    static QString blockKey(const EncodedBlock& block) { return QRStreamCollector::blockKey(block); }

Q_SIGNALS:
    void selectedCameraChanged();
    void qrsModeChanged();
    void progressChanged();
    void framesScannedChanged();
    void streamSliceCountChanged();
    void latestFrameChanged();

private:
    void frameArrived(const QVideoFrame& frame);
    void streamCompleted(const std::optional<QByteArray>& payload);
    void report(const Outcome& outcome);

    std::shared_ptr<QRScannerCameras> m_cameras;
    QList<QRScannerCamera> m_availableCameras;
    std::optional<QRScannerCamera> m_selectedCamera;
    std::unique_ptr<QRCaptureSession> m_session;
    QVideoSink* m_sink;
    QVideoFrame m_latestFrame;
    QRFrameReader* m_reader;
    QRStreamCollector* m_stream;

    bool m_didFinishScanning = false;
    bool m_qrsMode = false;

    ResultHandler m_onScan;
    std::function<void()> m_alertSound;
};

} // namespace kelvra
