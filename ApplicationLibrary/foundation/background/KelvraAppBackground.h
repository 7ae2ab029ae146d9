#pragma once
// The graphite background behind product screens: the graphite texture
// scaled to cover the whole area (aspect kept, overflow cropped), and a darkening towards
// the bottom. It never takes a click. The picture of a size is made once and shared by the
// backgrounds that show one of that size; when the program has pictures made aside, a
// background shows the texture's light and shade until its picture is made on a worker
// thread, so no screen waits for its texture to appear.

#include <QGradientStops>
#include <QImage>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraAppBackground : public QWidget {
    Q_OBJECT

public:
    // `shade`: the darkening from top to bottom over the texture; the product screens'
    // own when empty.
    explicit KelvraAppBackground(QWidget* parent = nullptr, QGradientStops shade = {});

    // Puts a background under all of `screen`'s children and keeps it at the screen's size.
    static KelvraAppBackground* attach(QWidget* screen, QGradientStops shade = {});

    // Whether pictures are made on a worker thread; until its picture comes, a background
    // shows the texture's light and shade (KelvraGraphiteTexture::paintLight), made in a
    // moment and the same from a step away. The program turns it on at its start; off, the
    // default, a picture is made on the spot, as a screen drawn once into an image needs.
    static void setMakesPicturesAside(bool aside);
    // Makes the picture for the current size ahead of the first paint that needs it: for a
    // screen covered now that shows soon (the home behind its splash).
    void prepare();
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
    // Takes the picture of `pixels` that a shown background holds; false when none does.
    bool takeShared(const QSize& pixels);
    void adopt(QImage picture, const QSize& pixels);
    // The texture covering `pixels` under `shade`, as a background of that size paints it.
    static QImage picture(const QSize& pixels, const QGradientStops& shade);
    // The part of the texture that covers `pixels`.
    static QRectF textureSource(const QSize& pixels);
    static void paintShade(QPainter& painter, const QSize& pixels, const QGradientStops& shade);

    QGradientStops m_shade;
    QImage m_picture;
    // The size of a picture being made aside now; empty when none is.
    QSize m_making;
};

} // namespace kelvra
