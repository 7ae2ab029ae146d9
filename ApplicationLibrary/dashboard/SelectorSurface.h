#pragma once
// The rounded selector surface under the profile selector and the routing mode switcher:
// the secondary colour at 10 % in a rounded rectangle of radius 12 behind the view. It adds
// no padding and no size of its own.

#include <QWidget>

namespace kelvra {

class SelectorSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 12;

    // Takes ownership of `content`.
    explicit SelectorSurface(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The fill of the surface (also the routing mode card's selection highlight).
    static QColor fill(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};

// `view` on the selector surface.
SelectorSurface* selectorSurface(QWidget* view);

} // namespace kelvra
