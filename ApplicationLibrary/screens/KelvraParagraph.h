#pragma once
// A block of product text that wraps over as many lines as it needs (line feeds included),
// aligned to the top of its space.

#include "ApplicationLibrary/foundation/KelvraTextLabel.h"

namespace kelvra {

KelvraTextLabel* kelvraParagraph(const QString& text, const KelvraTextStyle& style, const QColor& color,
                                 Qt::Alignment horizontal = Qt::AlignLeading);

} // namespace kelvra
