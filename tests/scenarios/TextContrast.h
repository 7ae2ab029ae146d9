#pragma once
// The contrast of every text a window shows, measured as the web accessibility guidelines do
// it: the text's colour from the widget that draws it, against the colour it is drawn on,
// read from the window as rendered (the middle value of the pixels around the text, which a
// texture or gradient may vary; on a button or a capsule, inside the frame or rounded edge it
// draws).

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace kelvra::test {

struct ShownText {
    QString widget; // its object name, or its class name
    QString text;
    QColor color;
    QColor background;
    double ratio = 0;
    // Large text (24 px, or 18.66 px bold) needs 3:1 instead of 4.5:1.
    bool large = false;

    double required() const { return large ? 3.0 : 4.5; }
    bool readable() const { return ratio >= required(); }
};

// The texts of the enabled, visible text widgets in `root`'s window (labels, product text
// labels, buttons), measured on `rendered`, the window's picture.
QList<ShownText> shownTexts(QWidget* root, const QImage& rendered);

// The texts among them that do not reach their required ratio, one per line, for a failure
// message; empty when every text is readable.
QString unreadable(const QList<ShownText>& texts);

} // namespace kelvra::test
