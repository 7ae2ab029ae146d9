#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"

#include "ApplicationLibrary/foundation/background/KelvraGraphiteTexture.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QtConcurrent>

#include <vector>

namespace kelvra {

namespace {

bool s_madeAside = false;

} // namespace

KelvraAppBackground::KelvraAppBackground(QWidget* parent, QGradientStops shade)
    : QWidget(parent)
    , m_shade(shade.isEmpty() ? standardShade() : std::move(shade))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QGradientStops KelvraAppBackground::standardShade()
{
    return { { 0.0, QColor::fromRgbF(0, 0, 0, 0.04f) }, { 0.5, QColor::fromRgbF(0, 0, 0, 0.10f) },
        { 1.0, QColor::fromRgbF(0, 0, 0, 0.24f) } };
}

void KelvraAppBackground::setMakesPicturesAside(bool aside) { s_madeAside = aside; }

KelvraAppBackground* KelvraAppBackground::attach(QWidget* screen, QGradientStops shade)
{
    auto* background = new KelvraAppBackground(screen, std::move(shade));
    background->setGeometry(screen->rect());
    // The background covers the screen with opaque pixels, so the screen is opaque: what
    // lies below it (the screen it covers, that one's own background) is not painted, and
    // a covered screen's background is never made at all.
    screen->setAttribute(Qt::WA_OpaquePaintEvent);
    background->lower();
    screen->installEventFilter(background);
    return background;
}

bool KelvraAppBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

QColor KelvraAppBackground::baseColor()
{
    return QColor::fromRgbF(0.082f, 0.098f, 0.11f);
}

QRectF KelvraAppBackground::coverSourceRect(const QSizeF& imageSize, const QSizeF& area)
{
    if (imageSize.isEmpty() || area.isEmpty()) {
        return QRectF(QPointF(), imageSize);
    }
    const qreal scale = qMax(area.width() / imageSize.width(), area.height() / imageSize.height());
    const QSizeF visible(area.width() / scale, area.height() / scale);
    return QRectF(QPointF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2), visible);
}

void KelvraAppBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_picture = QImage();
}

QRectF KelvraAppBackground::textureSource(const QSize& pixels)
{
    const QSizeF texture(KelvraGraphiteTexture::size);
    return coverSourceRect(texture, QSizeF(pixels)).intersected(QRectF(QPointF(), texture));
}

void KelvraAppBackground::paintShade(QPainter& painter, const QSize& pixels, const QGradientStops& shade)
{
    QLinearGradient darkening(0, 0, 0, pixels.height());
    darkening.setStops(shade);
    painter.fillRect(QRect(QPoint(), pixels), darkening);
}

QImage KelvraAppBackground::picture(const QSize& pixels, const QGradientStops& shade)
{
    QImage made = KelvraGraphiteTexture::cover(pixels, textureSource(pixels));
    if (made.isNull()) {
        return made;
    }
    QPainter painter(&made);
    paintShade(painter, pixels, shade);
    return made;
}

namespace {

struct Made {
    QSize pixels;
    QGradientStops shade;
    qreal ratio;
    QImage picture;
};

// The pictures backgrounds show now, shared by those of one size and shade.
std::vector<Made>& pictures()
{
    static std::vector<Made> made;
    return made;
}

// A picture only this list holds is no background's any more.
void forgetUnused()
{
    std::erase_if(pictures(), [](const Made& made) { return made.picture.isDetached(); });
}

} // namespace

int KelvraAppBackground::picturesInUse()
{
    forgetUnused();
    return int(pictures().size());
}

// The texture and its shade are made once per size, so a repaint is a plain copy. Screens
// stacked in one window each have a background of the same size and shade: they share one
// picture (images are shared until written), made once.
void KelvraAppBackground::makePicture(const QSize& pixels)
{
    if (!takeShared(pixels)) {
        adopt(picture(pixels, m_shade), pixels);
    }
}

bool KelvraAppBackground::takeShared(const QSize& pixels)
{
    forgetUnused();
    const qreal ratio = devicePixelRatioF();
    for (const Made& made : pictures()) {
        if (made.pixels == pixels && made.shade == m_shade && made.ratio == ratio) {
            m_picture = made.picture;
            return true;
        }
    }
    return false;
}

void KelvraAppBackground::adopt(QImage picture, const QSize& pixels)
{
    // Another background of the size may have made one meanwhile: one picture is kept.
    if (picture.isNull() || takeShared(pixels)) {
        return;
    }
    m_picture = std::move(picture);
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    pictures().push_back({ pixels, m_shade, m_picture.devicePixelRatio(), m_picture });
}

void KelvraAppBackground::prepare()
{
    const QSize pixels = size() * devicePixelRatioF();
    if (pixels.isEmpty() || m_picture.size() == pixels || m_making == pixels || takeShared(pixels)) {
        return;
    }
    if (!s_madeAside) {
        makePicture(pixels);
        return;
    }
    m_making = pixels;
    // Owned by the background: gone with it, the picture is never delivered.
    auto* watcher = new QFutureWatcher<QImage>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pixels] {
        watcher->deleteLater();
        if (m_making == pixels) {
            m_making = QSize();
        }
        // Still wanted: the background kept its size and shows (a hidden one lets pictures go).
        if (isVisible() && m_picture.size() != pixels && size() * devicePixelRatioF() == pixels) {
            adopt(watcher->result(), pixels);
            update();
        }
    });
    watcher->setFuture(QtConcurrent::run([pixels, shade = m_shade] { return picture(pixels, shade); }));
}

// A hidden screen (a page of a stack the user left) makes its picture again when it shows:
// kept, it would hold a window's worth of memory for a screen that may never come back.
void KelvraAppBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_picture = QImage();
    forgetUnused();
}

void KelvraAppBackground::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QSize pixels = size() * devicePixelRatioF();
    if (m_picture.size() != pixels && !pixels.isEmpty() && s_madeAside && !takeShared(pixels)) {
        prepare();
        KelvraGraphiteTexture::paintLight(painter, pixels, textureSource(pixels));
        paintShade(painter, size(), m_shade);
        return;
    }
    if (m_picture.size() != pixels && !pixels.isEmpty()) {
        makePicture(pixels);
    }
    if (m_picture.isNull()) {
        painter.fillRect(event->rect(), baseColor());
        return;
    }
    const QRect exposed = event->rect();
    painter.drawImage(exposed, m_picture, QRectF(exposed.topLeft() * devicePixelRatioF(), exposed.size() * devicePixelRatioF()));
}

} // namespace kelvra
