#pragma once
// Builders of the engine screens' form rows. A "localized" title is looked up by its English
// text in the standard word tables (the English text where there is none); a "plain" text is
// shown exactly as given. Either way every text is plain text, never markup. Each builder
// returns a new widget that takes ownership of the widgets handed to it.

#include <QString>

class QLabel;
class QWidget;

namespace kelvra {

// Child names of the rows, for tests and accessibility.
namespace FormRowNames {
inline constexpr auto title = "kelvra.form.title";
inline constexpr auto value = "kelvra.form.value";
inline constexpr auto subtitle = "kelvra.form.subtitle";
inline constexpr auto symbol = "kelvra.form.symbol";
} // namespace FormRowNames

// Localized title on the leading side, `value` as a selectable value text on the trailing side.
QWidget* selectableValueRow(const QString& title, const QString& value);

// A label of the symbol's icon and the localized title, then `content` styled as a value text.
QWidget* selectableLabelRow(const QString& title, const QString& symbol, QWidget* content);
QWidget* selectableLabelRow(const QString& title, const QString& symbol, const QString& value);

// The plain `title` as the row's label and `content` on the trailing side. Qt's pickers and
// fields show no label of their own; a check box's own text is moved into its accessible name
// so it is not shown twice.
QWidget* hiddenLabelsRow(const QString& title, QWidget* content);

// A localized title over a localized subtitle in the subheadline size and the secondary colour;
// the subtitle is one of our descriptions, shown as described for setDescriptionText.
QWidget* titleWithSubtitle(const QString& title, const QString& subtitle);

// Shows one of the program's own descriptions (never data) in `label`: they are Markdown, with
// setting names as code and option names in bold, and a single line feed breaks the line.
// Code words read left to right in every language.
void setDescriptionText(QLabel* label, const QString& description);

// Gives a caller's widget the look and behaviour of a row's value text: the system fixed font
// at the caption size and, for a label, plain text aligned to the trailing edge, wrapped and
// selectable.
void styleAsValueText(QWidget* content);

// A plain-text label of the localized `title`.
QLabel* localizedLabel(const QString& title);

} // namespace kelvra
