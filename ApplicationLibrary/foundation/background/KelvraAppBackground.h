#pragma once
// The graphite background behind product screens: the graphite texture
// scaled to cover the whole area (aspect kept, overflow cropped), and a darkening towards
// the bottom. It never takes a click.

#include <QGradientStops>
#include <QImage>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraAppBackground : public QWidget {
    Q_OBJECT

public:
    enum class Detail {
        texture,
        // The texture's light alone (KelvraGraphiteTexture::paintLight), made in a moment: the
        // launch's window before any screen is in it.
        lightOnly,
    };

    // `shade`: the darkening from top to bottom over the texture; the product screens'
    // own when empty.
    explicit KelvraAppBackground(QWidget* parent = nullptr, QGradientStops shade = {}, Detail detail = Detail::texture);

    // Puts a background under all of `screen`'s children and keeps it at the screen's size.
    static KelvraAppBackground* attach(QWidget* screen, QGradientStops shade = {}, Detail detail = Detail::texture);
    static QGradientStops standardShade();

    // The flat colour under the texture (sRGB 0.082, 0.098, 0.11).
    static QColor baseColor();
    // How many different pictures the backgrounds hold now (tests).
    static int picturesInUse();
    // The part of an image of `imageSize` that covers `area` at the same aspect ratio.
    static QRectF coverSourceRect(const QSizeF& imageSize, const QSizeF& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePicture(const QSize& pixels);
    // The texture covering `pixels` under `shade`, as a background of that size paints it.
    static QImage picture(const QSize& pixels, const QGradientStops& shade);
    // The part of the texture that covers `pixels`.
    static QRectF textureSource(const QSize& pixels);
    static void paintShade(QPainter& painter, const QSize& pixels, const QGradientStops& shade);

    QGradientStops m_shade;
    Detail m_detail;
    QImage m_picture;
};

} // namespace kelvra
