/*
 * Paints a label's text on one line, cut anew at each paint to the width the label then has, while
 * the size hints still measure the whole text or a bare ellipsis.
 */
#include "ApplicationLibrary/foundation/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace kelvra {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    // Ignored lets the layout make the label narrower than its text, which the size hint would
    // otherwise hold open.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const
{
    const QRect room = contentsRect();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height()).grownBy(margins);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), fontMetrics().height()).grownBy(margins);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // QLabel's own painting is left out because it would draw the uncut text. visualAlignment
    // mirrors left and right in a right-to-left layout.
    style()->drawItemText(&painter, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine,
        palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace kelvra
