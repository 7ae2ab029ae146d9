#pragma once
// The camera side of the QR scanner sheet: finds the cameras, runs capture into its video
// sink, reads the QR codes of each frame and tells a plain code from a frame of an animated
// QR stream. A plain code is delivered as it is; stream blocks are de-duplicated and fed to
// a fountain decoder until the payload is whole. Every outcome goes to one result handler.
//
// Frame reading runs on one worker ("QRScannerQueue") that always takes the newest frame,
// dropping those that arrive while it is busy; decoding runs on a second serial worker
// ("QRSDecoding"), which also assembles the payload. The main thread never touches the
// decoder: it keeps its own copy of the stream's checksum and slice count. Main thread.

#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qr/QRScanError.h"
#include "ApplicationLibrary/qr/QRScanResult.h"
#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QThreadPool;
class QVideoSink;

namespace kelvra {

class LubyTransformDecoder;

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
    double progress() const { return m_progress; }
    // Distinct blocks accepted for the current stream.
    int framesScanned() const { return m_framesScanned; }
    // The slice count of the current stream; 0 before its first block.
    qint64 streamSliceCount() const { return m_streamSliceCount; }
    bool didFinishScanning() const { return m_didFinishScanning; }
    // A frame is being read (frames that arrive meanwhile wait, the newest only).
    bool detecting() const { return m_detecting; }
    bool isRunning() const;
    // The keys of the blocks accepted for the current stream ("3421:0,4,7").
    const QSet<QString>& seenBlockIds() const { return m_seenBlockIds; }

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
    static QString blockKey(const EncodedBlock& block);

Q_SIGNALS:
    void selectedCameraChanged();
    void qrsModeChanged();
    void progressChanged();
    void framesScannedChanged();
    void streamSliceCountChanged();
    void latestFrameChanged();

private:
    using Self = QPointer<QRScannerController>;
    struct DecodeStep;

    void frameArrived(const QVideoFrame& frame);
    static QCoro::Task<void> detectFrames(Self self, QVideoFrame frame);
    static QCoro::Task<void> decodeBlock(Self self, std::shared_ptr<LubyTransformDecoder> decoder, EncodedBlock block);
    void finishDecodeStep(const std::shared_ptr<LubyTransformDecoder>& decoder, const DecodeStep& step);
    void startStream(const EncodedBlock& block);
    void resetStream();
    void report(const Outcome& outcome);
    void setProgress(double progress);
    void setFramesScanned(int count);

    std::shared_ptr<QRScannerCameras> m_cameras;
    QList<QRScannerCamera> m_availableCameras;
    std::optional<QRScannerCamera> m_selectedCamera;
    std::unique_ptr<QRCaptureSession> m_session;
    QVideoSink* m_sink;
    QVideoFrame m_latestFrame;
    std::optional<QVideoFrame> m_pendingFrame;
    bool m_detecting = false;

    bool m_didFinishScanning = false;
    bool m_qrsMode = false;
    std::shared_ptr<LubyTransformDecoder> m_decoder;
    std::optional<quint32> m_streamChecksum;
    qint64 m_streamSliceCount = 0;
    double m_progress = 0;
    int m_framesScanned = 0;
    QSet<QString> m_seenBlockIds;

    ResultHandler m_onScan;
    std::function<void()> m_alertSound;
    QThreadPool* m_detectionQueue;
    QThreadPool* m_decodingQueue;
};

} // namespace kelvra
