#pragma once
// What makes a product button easy to hit: the shape that answers clicks, inside a frame of
// at least 44 by 44 pixels. KelvraHitAreaButton applies it.

#include <QPainterPath>
#include <QRectF>

#include <functional>

namespace kelvra {

struct KelvraHitAreaButtonStyle {
    // The region of the button's rectangle that answers clicks.
    std::function<QPainterPath(const QRectF& bounds)> shape;

    static constexpr int minimumSide = 44;

    static KelvraHitAreaButtonStyle rectangle()
    {
        return {[](const QRectF& bounds) {
            QPainterPath path;
            path.addRect(bounds);
            return path;
        }};
    }
};

} // namespace kelvra
