#pragma once
// The scanner tests' world: scripted cameras (none, several, one this user may not open),
// camera frames made from rendered QR images, and the frames of real streams.

#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <memory>

namespace kelvra::test {

class ScriptedCameras : public QRScannerCameras {
public:
    explicit ScriptedCameras(QList<QRScannerCamera> cameras = {}) : m_cameras(std::move(cameras)) {}

    QList<QRScannerCamera> cameras() const override { return m_cameras; }
    std::optional<QRScannerCamera> defaultCamera() const override;
    std::unique_ptr<QRCaptureSession> open(const QRScannerCamera& camera, QVideoSink* sink) override;

    // Opening these throws permissionDenied.
    QSet<QString> denied;
    // The cameras opened, in order.
    QStringList opened;
    // Capture sessions started minus stopped, across all sessions.
    int running = 0;

private:
    QList<QRScannerCamera> m_cameras;
};

QRScannerCamera scriptedCamera(const QString& id, const QString& name);

// A camera frame (BGRA, as cameras deliver) of `image`.
QVideoFrame videoFrame(const QImage& image);
// A grey camera picture with the QR codes of `texts` side by side on white.
QImage codesPicture(const QStringList& texts, int side = 512);

// The frame texts of a stream of `payload` (compressed, slices of `sliceSize`): `count`
// blocks drawn by the real encoder.
QList<EncodedBlock> streamBlocks(const QByteArray& payload, qint64 sliceSize, int count);
QString frameText(const EncodedBlock& block);

} // namespace kelvra::test
