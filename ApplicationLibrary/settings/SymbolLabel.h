#pragma once
// A row label of the settings: the icon of a symbol, then a localized title.

#include <QString>

class QWidget;

namespace kelvra {

QWidget* symbolLabel(const QString& title, const QString& symbol);

} // namespace kelvra
