#pragma once
// The system text styles of the engine screens' forms, in points (logical pixels) as the
// desktop's form design sizes them: body 13, subheadline 11, caption 10, and the
// secondary text colour of a palette. Product screens use KelvraTypography instead.

#include <QColor>
#include <QFont>

class QLabel;
class QPalette;
class QWidget;

namespace kelvra {

class FormTextStyle {
public:
    FormTextStyle() = delete;

    static constexpr int subheadlineSize = 11;
    static constexpr int captionSize = 10;

    // The application's font at the subheadline size.
    static QFont subheadline();
    // The system fixed font at the caption size, regular weight.
    static QFont monospacedCaption();

    // The palette's text colour at the strength the design gives secondary text.
    static QColor secondary(const QPalette& palette);
    // Draws `widget`'s text in the secondary colour.
    static void makeSecondary(QWidget* widget);
    // Aligns a label's text to the leading edge of the interface, not of the text: an English
    // title in a right-to-left window still starts at the right.
    static void alignLeading(QLabel* label);
};

} // namespace kelvra
