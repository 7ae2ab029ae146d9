/*
 * Derives the forms' fonts and secondary colour from the application font, the system fixed font
 * and a given palette, and applies colour and alignment to widgets.
 */
#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace kelvra {

QFont FormTextStyle::subheadline()
{
    QFont font = QApplication::font();
    font.setPixelSize(subheadlineSize);
    return font;
}

QFont FormTextStyle::monospacedCaption()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(captionSize);
    font.setWeight(QFont::Normal);
    return font;
}

QColor FormTextStyle::secondary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // The alpha is set, not multiplied, so making a widget secondary twice does not fade it
    // further.
    color.setAlphaF(0.55F);
    return color;
}

void FormTextStyle::makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    const QColor color = secondary(palette);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void FormTextStyle::alignLeading(QLabel* label)
{
    // AlignAbsolute keeps Qt from mirroring the side chosen here. The direction is read once, so a
    // later change of layout direction needs another call.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
}

} // namespace kelvra
