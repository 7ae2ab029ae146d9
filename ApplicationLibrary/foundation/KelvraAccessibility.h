#pragma once
// The accessibility value of a control (what assistive tools read after its name, such as
// a button's current status), kept as the widget's accessible description so every screen
// sets and reads it the same way.

#include <QString>

class QWidget;

namespace kelvra {

class KelvraAccessibility {
public:
    KelvraAccessibility() = delete;

    static void setValue(QWidget& widget, const QString& value);
    static QString value(const QWidget& widget);
};

} // namespace kelvra
