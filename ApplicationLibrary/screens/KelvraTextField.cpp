/*
 * Sets up the field once, in its constructor: the palette colours the text, and a style sheet
 * draws the surface and outline. Both take the colours as they are at that moment.
 */
#include "ApplicationLibrary/screens/KelvraTextField.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

namespace kelvra {

namespace {

QString rgba(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

constexpr qreal fillOpacity = 0.42;
constexpr qreal outlineOpacity = 0.55;

} // namespace

KelvraTextField::KelvraTextField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(KelvraTypography::bodyLarge());
    setFixedHeight(fieldHeight);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    QPalette colours = palette();
    colours.setColor(QPalette::Text, KelvraColors::textPrimary());
    colours.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    colours.setColor(QPalette::Highlight, KelvraColors::accent());
    colours.setColor(QPalette::HighlightedText, KelvraColors::background());
    colours.setColor(QPalette::Disabled, QPalette::Text, KelvraColors::textTertiary());
    setPalette(colours);

    // The first arg call fills %1 and %2 in one pass; each later one fills the lowest marker left,
    // so the calls must keep this order.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: %3px; padding: 0 %4px; }"
                                 "QLineEdit:focus { border-color: %5; }")
                      .arg(rgba(KelvraColors::surface(), fillOpacity), rgba(KelvraColors::textMuted(), outlineOpacity))
                      .arg(cornerRadius)
                      .arg(horizontalPadding)
                      .arg(rgba(KelvraColors::accent(), outlineOpacity)));
}

} // namespace kelvra
