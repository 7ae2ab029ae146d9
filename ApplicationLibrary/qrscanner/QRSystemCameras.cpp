// The system's cameras through Qt Multimedia. Qt offers no camera permission here, so a
// refusal is read from the device node: a camera whose node exists but that this user may
// not open for reading and writing counts as access denied.

#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"

#include <QCamera>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoSink>

#include <unistd.h>

namespace kelvra {

namespace {

QRScannerCamera cameraOf(const QCameraDevice& device)
{
    return { QString::fromUtf8(device.id()), device.description(), device };
}

// Only an id that is the path of an existing node under /dev/ can count as denied. Any other id
// gives false, leaving the failure to be reported as something else. access() returns 0 when both
// reading and writing are allowed.
bool accessDenied(const QCameraDevice& device)
{
    const QString node = QString::fromUtf8(device.id());
    if (!node.startsWith(QLatin1String("/dev/")) || !QFileInfo::exists(node)) {
        return false;
    }
    return ::access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0;
}

// Runs one camera into the given sink and reports at most one failure in its lifetime: m_reported
// is never cleared, not even by a new start().
class SystemCaptureSession : public QRCaptureSession {
public:
    SystemCaptureSession(const QCameraDevice& device, QVideoSink* sink)
        : m_device(device)
        , m_camera(new QCamera(device, this))
    {
        m_session.setCamera(m_camera);
        m_session.setVideoSink(sink);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& message) {
            if (error == QCamera::NoError || m_reported) {
                return;
            }
            m_reported = true;
            // Checked again although open() did so, because the rights may have changed since and
            // QCamera's error code does not single out a refusal. Qt's message is used only when
            // access is not the cause.
            if (accessDenied(m_device)) {
                Q_EMIT failed(QRScanError::permissionDenied());
            } else if (message.isEmpty()) {
                Q_EMIT failed(QRScanError::cameraUnavailable());
            } else {
                Q_EMIT failed(QRScanError::scanFailed(message));
            }
        });
    }

    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }
    bool isRunning() const override { return m_camera->isActive(); }

private:
    QCameraDevice m_device;
    QMediaCaptureSession m_session;
    QCamera* m_camera;
    bool m_reported = false;
};

class SystemCameras : public QRScannerCameras {
public:
    // Asks Qt at each call, so the list reflects the cameras connected at that moment.
    QList<QRScannerCamera> cameras() const override
    {
        QList<QRScannerCamera> list;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            list.append(cameraOf(device));
        }
        return list;
    }

    std::optional<QRScannerCamera> defaultCamera() const override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            return std::nullopt;
        }
        return cameraOf(device);
    }

    // Fails by throwing a QRScanError, never by returning null, so callers need to catch it. The
    // null check comes first because a null device has no node and would pass accessDenied. The
    // sink stays the caller's.
    std::unique_ptr<QRCaptureSession> open(const QRScannerCamera& camera, QVideoSink* sink) override
    {
        if (camera.device.isNull()) {
            throw QRScanError::cameraUnavailable();
        }
        if (accessDenied(camera.device)) {
            throw QRScanError::permissionDenied();
        }
        return std::make_unique<SystemCaptureSession>(camera.device, sink);
    }
};

} // namespace

// Each call makes a new object; it has no state, so separate instances behave alike.
std::shared_ptr<QRScannerCameras> QRScannerCameras::system() { return std::make_shared<SystemCameras>(); }

} // namespace kelvra
