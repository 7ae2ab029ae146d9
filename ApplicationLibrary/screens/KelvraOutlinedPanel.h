#pragma once
// A rounded panel under a group of controls: a translucent fill and a one-pixel outline, each
// a colour token at its own opacity. Its layout and children are the caller's.

#include <QColor>
#include <QWidget>

namespace kelvra {

class KelvraOutlinedPanel : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        qreal fillOpacity;
        QColor outline;
        qreal outlineOpacity;
        qreal cornerRadius;

        bool operator==(const Look&) const = default;
    };

    explicit KelvraOutlinedPanel(const Look& look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(const Look& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace kelvra
