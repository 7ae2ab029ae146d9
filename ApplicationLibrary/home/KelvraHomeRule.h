#pragma once
// A one-pixel line between parts of the home's panels, drawn in a colour of its own (the
// line itself, whatever palette its parent carries).

#include <QColor>
#include <QWidget>

namespace kelvra {

class KelvraHomeRule : public QWidget {
    Q_OBJECT

public:
    // A horizontal line across the width, or a vertical one `length` high.
    KelvraHomeRule(Qt::Orientation orientation, const QColor& color, int length = 0, QWidget* parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    QColor m_color;
};

} // namespace kelvra
