#pragma once
// The dark graphite texture behind product screens ("KelvraGraphiteBackground"), made in
// code: the same on every run, and any part of it at any size is made directly.

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace kelvra {

class KelvraGraphiteTexture {
public:
    KelvraGraphiteTexture() = delete;

    static constexpr QSize size { 1280, 800 };
    // The whole texture at its own size; built once.
    static const QImage& whole();
    // The part `source` of the texture (in its pixels) made at `pixels`, as if cut out and
    // scaled, without making the whole texture; a null image for an empty size or part.
    static QImage cover(const QSize& pixels, const QRectF& source);
    // The same part's light without its grain and clouds (their mean), painted at `pixels`
    // (device pixels of the painter's device) on the calling thread in a fraction of the
    // time: what shows while the texture would still be in the making.
    static void paintLight(QPainter& painter, const QSize& pixels, const QRectF& source);
};

} // namespace kelvra
