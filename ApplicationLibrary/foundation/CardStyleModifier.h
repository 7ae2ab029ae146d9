#pragma once
// The card surface of dashboard cards and list tiles: the palette's base colour in a rounded
// rectangle of radius 16 behind the content, the content clipped to it; no padding, border
// or shadow, and the content's own size and layout unchanged.

#include <QWidget>

namespace kelvra {

class CardStyleModifier : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 16;

    // Takes ownership of `content`.
    explicit CardStyleModifier(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

// `content` on a card surface.
CardStyleModifier* cardStyle(QWidget* content);

} // namespace kelvra
