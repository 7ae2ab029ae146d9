/*
 * Ties capture to the visibility of the preview and paints the controller's newest frame. It keeps
 * no frame itself: a new one only schedules a repaint, so frames that come faster than painting
 * are skipped.
 */
#include "ApplicationLibrary/qrscanner/QRScannerViewController.h"

#include "ApplicationLibrary/qrscanner/QRScannerController.h"

#include <QPainter>

namespace kelvra {

QRScannerViewController::QRScannerViewController(QRScannerController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("kelvra.qrScanner.preview"));
    // Qt no longer clears the background, so paintEvent must cover the whole area itself; the
    // black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(controller, &QRScannerController::latestFrameChanged, this, qOverload<>(&QWidget::update));
}

void QRScannerViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_controller) {
        m_controller->startScanning();
    }
}

void QRScannerViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The controller is not owned here and may be destroyed first; the QPointer is null then.
    if (m_controller) {
        m_controller->stopScanning();
    }
}

void QRScannerViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_controller || !m_controller->latestFrame().isValid()) {
        return;
    }
    const QImage image = m_controller->latestFrame().toImage();
    if (image.isNull()) {
        return;
    }
    // Fill the area, keeping the picture's proportions; what overflows is cut off.
    QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A 640 × 480 picture in a 400 × 400 area grows to about 533 × 400 and starts at x = -67,
    // losing the same strip on both sides.
    const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace kelvra
