#pragma once
// Where the scanner finds its cameras and opens capture from one: the system's video
// inputs through Qt Multimedia, or, in tests, scripted cameras. Main thread.

#include "ApplicationLibrary/qrscanner/QRCaptureSession.h"
#include "ApplicationLibrary/qrscanner/QRScannerCamera.h"

#include <QList>

#include <memory>
#include <optional>

class QVideoSink;

namespace kelvra {

class QRScannerCameras {
public:
    virtual ~QRScannerCameras() = default;

    // In the order the system gives.
    virtual QList<QRScannerCamera> cameras() const = 0;
    virtual std::optional<QRScannerCamera> defaultCamera() const = 0;
    // Capture from `camera` into `sink`, not yet started. Throws QRScanError:
    // permissionDenied when this user may not open the camera's device, cameraUnavailable
    // when it is gone, scanFailed with the system's message otherwise.
    virtual std::unique_ptr<QRCaptureSession> open(const QRScannerCamera& camera, QVideoSink* sink) = 0;

    // The system's video inputs.
    static std::shared_ptr<QRScannerCameras> system();
};

} // namespace kelvra
