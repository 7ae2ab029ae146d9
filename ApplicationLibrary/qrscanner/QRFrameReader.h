#pragma once
// Reads the QR codes of camera frames on one worker ("QRScannerQueue"), one frame at a time.
// A frame that arrives while another is read waits, the newest only: older ones would only
// delay what the camera sees now. Main thread.

#include <QObject>
#include <QPointer>
#include <QVideoFrame>

#include <QCoroTask>

#include <optional>

class QThreadPool;

namespace kelvra {

class QRFrameReader : public QObject {
    Q_OBJECT

public:
    explicit QRFrameReader(QObject* parent = nullptr);
    ~QRFrameReader() override;

    // A frame is being read.
    bool detecting() const { return m_detecting; }
    // Reads `frame` now, or once the frame being read is done.
    void read(const QVideoFrame& frame);

Q_SIGNALS:
    // One text found in a frame; a receiver may delete the reader.
    void textRead(const QString& text);

private:
    static QCoro::Task<void> detectFrames(QPointer<QRFrameReader> self, QVideoFrame frame);

    QThreadPool* m_queue;
    std::optional<QVideoFrame> m_pendingFrame;
    bool m_detecting = false;
};

} // namespace kelvra
