#pragma once
// Four signal bars, bottom-aligned and centred in a 24 by 16 frame: the first `activeBars`
// in the active colour unless all are grey, the rest in the inactive bar colour.

#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraSignalBarsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = 24;
    static constexpr int frameHeight = 16;
    static constexpr int barWidth = 3;
    static constexpr int barSpacing = 2;
    static constexpr qreal cornerRadius = 1.5;

    KelvraSignalBarsView(int activeBars, const QColor& activeColor, bool allGrey, QList<qreal> heights, QWidget* parent = nullptr);

    int activeBars() const { return m_activeBars; }
    bool allGrey() const { return m_allGrey; }
    QColor activeColor() const { return m_activeColor; }
    void setBars(int activeBars, const QColor& activeColor, bool allGrey);

    // Bar `index`'s rectangle in a frame of `size` (the row mirrored right to left).
    static QRectF barRect(const QList<qreal>& heights, int index, QSizeF size, bool rightToLeft);
    QRectF barRect(int index) const { return barRect(m_heights, index, QSizeF(size()), isRightToLeft()); }
    static void paint(QPainter& painter, const QRectF& frame, const QList<qreal>& heights, int activeBars, const QColor& activeColor,
        bool allGrey, bool rightToLeft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_activeBars;
    QColor m_activeColor;
    bool m_allGrey;
    QList<qreal> m_heights;
};

} // namespace kelvra
