#pragma once
// Capture from one camera into the scanner's video sink. Made stopped; start and stop may
// be called any number of times. A failure after opening (access refused, the camera gone)
// is reported once through `failed`. Main thread.

#include "ApplicationLibrary/qr/QRScanError.h"

#include <QObject>

namespace kelvra {

class QRCaptureSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void failed(const kelvra::QRScanError& error);
};

} // namespace kelvra
