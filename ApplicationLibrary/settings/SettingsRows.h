#pragma once
// Row pieces the settings pages share: symbol buttons in the accent colour or in red, the
// busy indicator of a page or a row, a row of a title with a trailing widget, and a notice of
// something that keeps a feature from working.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include <QProgressBar>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace kelvra {

class FormSection;

// A plain accent button labelled with the symbol's icon and the localized title.
AccentPlainButton* symbolButton(const QString& title, const QString& symbol, std::function<void()> action, const QString& name);
// The same with the label in red and the destructive role.
AccentPlainButton* destructiveSymbolButton(const QString& title, const QString& symbol, std::function<void()> action,
                                           const QString& name);
// Takes a replaced form out of its page at once, so nothing finds its widgets any more; it
// is deleted later, since the click that replaced it may still be running inside it.
void retireForm(QWidget* form);
// An indeterminate progress indicator.
QProgressBar* busyIndicator(const QString& name, int width = 160);
// The localized `title` on the leading side and `trailing` on the trailing side.
QWidget* trailingRow(const QString& title, QWidget* trailing);
// The footer under a form section: `text` as given, wrapped, in the caption size and the
// secondary colour.
QLabel* sectionFooter(const QString& text, const QString& name);
// A section of one row: a warning sign and the localized `english`, wrapped (its label named
// `name` + ".text").
FormSection* warningNotice(const QString& english, const QString& name);
// A push button of a sheet's bar showing the localized `english`.
QPushButton* sheetBarButton(const QString& english, const QString& name);
// A sheet's content: `body` scrolling, and a bar with `cancel` on the leading side and
// `confirm` on the trailing side. The localized title is the window title, which the sheet's
// navigation bar shows.
void layOutSheet(QWidget* sheet, const QString& title, QWidget* body, QPushButton* cancel, QPushButton* confirm);

} // namespace kelvra
