#pragma once
// The label of the settings pages' Reset buttons: the localized "Reset" after the
// "eraser.fill" symbol.

class QWidget;

namespace kelvra {

QWidget* resetButtonLabel();

} // namespace kelvra
