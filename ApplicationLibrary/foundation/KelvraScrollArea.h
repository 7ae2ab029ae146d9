#pragma once
// A vertical scroll view for product screens: no frame, no fill of its own (the screen's
// background shows through) and a thin light scroll indicator instead of the desktop's
// scroll bar.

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
