/*
 * Stores and reads a control's accessibility value through one widget property, so both functions
 * must use the same one.
 */
#include "ApplicationLibrary/foundation/KelvraAccessibility.h"

#include <QWidget>

namespace kelvra {

void KelvraAccessibility::setValue(QWidget& widget, const QString& value) { widget.setAccessibleDescription(value); }

QString KelvraAccessibility::value(const QWidget& widget) { return widget.accessibleDescription(); }

} // namespace kelvra
