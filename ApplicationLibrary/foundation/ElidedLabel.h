#pragma once
// A one-line label of plain text that is cut at its end with an ellipsis where it does not
// fit, the whole text in its tool tip: a long name (a profile's may be thousands of
// characters) never widens its row or pushes what follows it out of view. text() stays the
// whole text.

#include <QLabel>

namespace kelvra {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn at the label's width now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvra
