#pragma once
// Four signal bars for a region's measured quality, bottom-aligned in a 24 by 16 frame:
// the first `activeBars` lit, the rest in the inactive bar colour.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

namespace kelvra {

class KelvraHomeSignalBars : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = 24;
    static constexpr int frameHeight = 16;
    static constexpr int barWidth = 3;
    static constexpr int barSpacing = 2;

    KelvraHomeSignalBars(int activeBars, const QColor& activeColor, QList<qreal> heights, QWidget* parent = nullptr);

    int activeBars() const { return m_activeBars; }
    void setActiveBars(int bars);
    // excellent 4, good 3, medium 2, slow and verySlow 1, checking, unavailable and no
    // region 0.
    static int bars(std::optional<KelvraConnectionQuality> quality);
    // Bar `index`'s rectangle in the frame (mirrored right to left when `rightToLeft`).
    QRectF barRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_activeBars;
    QColor m_activeColor;
    QList<qreal> m_heights;
};

} // namespace kelvra
