#pragma once
// The field of a selector: a text on the leading side and an up-and-down chevron at the
// trailing edge, 14 points in from each side and 32 high; a click anywhere in it presses
// it. The profile selector and the routing mode menu draw it on the selector surface.

#include <QAbstractButton>

namespace kelvra {

class SelectorField : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 32;
    static constexpr int fieldInset = 14;

    explicit SelectorField(QWidget* parent = nullptr);

    // The font of the field's text and of the routing mode tabs.
    static QFont textFont(const QFont& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvra
