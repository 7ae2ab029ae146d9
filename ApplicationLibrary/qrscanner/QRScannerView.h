#pragma once
// The sheet in which the user points a camera at a QR code or an animated QR stream: the
// camera picture (dimmed under a progress ring while a stream is collected), the camera
// picker when there is more than one camera, and Cancel (also Escape). Failures become an
// alert and the sheet stays open; a result closes the sheet first and then goes to onScan.

#include "ApplicationLibrary/qr/QRScanError.h"
#include "ApplicationLibrary/qr/QRScanResult.h"
#include "ApplicationLibrary/qrscanner/QRScannerCameras.h"
#include "Library/core/AlertState.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvra {

class CircularProgressView;
class PlatformSheet;
class QRScannerController;

class QRScannerView : public QWidget {
    Q_OBJECT

public:
    using ScanHandler = std::function<void(QRScanResult)>;
    // Opens the desktop's camera privacy page; none where the desktop has no such page.
    using SettingsOpener = std::optional<std::function<void()>>;

    static constexpr int minimumCameraWidth = 400;
    static constexpr int minimumCameraHeight = 300;
    static constexpr int ringSize = 96;
    static constexpr int ringLineWidth = 8;

    explicit QRScannerView(ScanHandler onScan, std::shared_ptr<QRScannerCameras> cameras = QRScannerCameras::system(),
        QWidget* parent = nullptr);

    // The scanner in a window-modal sheet of at least 500 × 400 over `parent`'s window.
    static PlatformSheet* present(QWidget* parent, ScanHandler onScan,
        std::shared_ptr<QRScannerCameras> cameras = QRScannerCameras::system());

    QRScannerController& controller() const { return *m_controller; }
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    // The ring's share: framesScanned ÷ k ÷ 1.2, at most 1 (0 while k is unknown).
    static double ringProgress(int framesScanned, qint64 sliceCount);

    // The desktop's camera privacy page, where it has one.
    static SettingsOpener cameraSettings();
    void setCameraSettings(SettingsOpener opener) { m_cameraSettings = std::move(opener); }

Q_SIGNALS:
    void alertChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildCameraArea();
    QWidget* buildControls();
    void installResultHandler();
    void handleOutcome(const std::variant<QRScanResult, QRScanError>& outcome);
    void refreshOverlay();
    void refreshPicker();
    void retranslate();

    QRScannerController* m_controller;
    ScanHandler m_onScan;
    std::optional<AlertState> m_alert;
    SettingsOpener m_cameraSettings;
    QWidget* m_overlay = nullptr;
    CircularProgressView* m_ring = nullptr;
    QWidget* m_picker = nullptr;
    QLabel* m_pickerLabel = nullptr;
    QComboBox* m_cameraBox = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kelvra
