/*
 * Edits a copy of the widget's font and sets it back, keeping its other attributes.
 */
#include "ApplicationLibrary/foundation/TrackingCompat.h"

#include <QWidget>

namespace kelvra {

QWidget* trackingCompat(QWidget* widget, double points)
{
    QFont font = widget->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, points);
    widget->setFont(font);
    return widget;
}

} // namespace kelvra
