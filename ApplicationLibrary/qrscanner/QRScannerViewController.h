#pragma once
// Hosts the camera picture of the scanner sheet: the controller's latest frame on black,
// filling the area (cropped, not stretched). Capture starts when it is about to show and
// stops when it hides, so closing the sheet stops the camera.

#include <QPointer>
#include <QWidget>

namespace kelvra {

class QRScannerController;

class QRScannerViewController : public QWidget {
    Q_OBJECT

public:
    explicit QRScannerViewController(QRScannerController* controller, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QRScannerController> m_controller;
};

} // namespace kelvra
