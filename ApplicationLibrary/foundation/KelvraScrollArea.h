#pragma once
// A vertical scroll view for product screens: no frame, no fill of its own (the screen's
// background shows through) and a thin light scroll indicator instead of the desktop's
// scroll bar. Tab stops at it only while its content is taller than it (the arrow and page
// keys then scroll it), with the focus ring around it; content that fits leaves no stop.

#include <QScrollArea>

namespace kelvra {

class KelvraScrollArea : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int indicatorWidth = 8;

    // Takes ownership of `content`, which is as wide as the view and scrolls vertically.
    explicit KelvraScrollArea(QWidget* content, QWidget* parent = nullptr);
};

} // namespace kelvra
