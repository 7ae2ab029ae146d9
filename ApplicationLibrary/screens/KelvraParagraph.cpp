/*
 * Makes a wrapping label from the caller's horizontal alignment, adding top alignment so that
 * spare height falls below the text.
 */
#include "ApplicationLibrary/screens/KelvraParagraph.h"

namespace kelvra {

KelvraTextLabel* kelvraParagraph(const QString& text, const KelvraTextStyle& style, const QColor& color,
                                 Qt::Alignment horizontal)
{
    auto* label = new KelvraTextLabel(text, style, color);
    label->setWrapping(true);
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

} // namespace kelvra
