/*
 * Draws the code on demand and keeps the last image, which painting and outside callers both get
 * through image(). The text is fixed at construction, so only the side and the colour can outdate
 * the cache.
 */
#include "ApplicationLibrary/qr/QRCodeView.h"

#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kelvra {

QRCodeView::QRCodeView(QString text, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("kelvra.qrCode"));
    setMinimumSize(minimumSide, minimumSide);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The code is data, not a label; screen readers get nothing useful from it.
    setAccessibleName(QString());
}

QSize QRCodeView::sizeHint() const { return { minimumSide, minimumSide }; }
QSize QRCodeView::minimumSizeHint() const { return { minimumSide, minimumSide }; }

QImage QRCodeView::image() const
{
    // In device pixels: 300 units at a ratio of 2 ask for 600. A collapsed widget still asks for
    // 1.
    const int side = std::max(1, int(std::min(width(), height()) * devicePixelRatioF()));
    // Read when drawn, so that a change of the colour scheme is followed.
    const QColor foreground = palette().color(QPalette::WindowText);
    // A null result never counts as cached, so a text that does not fit is tried again on each
    // call.
    if (m_cache.isNull() || m_cacheSide != side || m_cacheColor != foreground) {
        m_cache = QRSImageGenerator::renderQRImage(m_text, foreground, Qt::transparent, side);
        m_cacheSide = side;
        m_cacheColor = foreground;
    }
    return m_cache;
}

void QRCodeView::paintEvent(QPaintEvent*)
{
    const QImage code = image();
    if (code.isNull()) {
        return;
    }
    // Back to logical units from the image's own width, so each image pixel covers one device
    // pixel.
    const qreal side = code.width() / devicePixelRatioF();
    QPainter painter(this);
    painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), code);
}

void QRCodeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_cache = QImage();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace kelvra
