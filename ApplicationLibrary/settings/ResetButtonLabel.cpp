/*
 * Leaves the building of the widget to symbolLabel, passing text and symbol.
 */
#include "ApplicationLibrary/settings/ResetButtonLabel.h"

#include "ApplicationLibrary/settings/SymbolLabel.h"

namespace kelvra {

QWidget* resetButtonLabel() { return symbolLabel(QStringLiteral("Reset"), QStringLiteral("eraser.fill")); }

} // namespace kelvra
