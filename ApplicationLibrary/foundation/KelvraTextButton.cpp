/*
 * Draws buttons that are just a line of text, with a Look deciding font, colour and height. The
 * title is kept as the button's text, and sizeHint and paintEvent read it from there along with
 * m_look. The named button classes at the end add a preset Look, which they pass to the base
 * constructor.
 */
#include "ApplicationLibrary/foundation/KelvraTextButton.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kelvra {

KelvraTextButton::KelvraTextButton(const Look& look, const QString& title, bool enabled, std::function<void()> action,
                                   QWidget* parent)
    : KelvraHitAreaButton(parent)
    , m_look(look)
{
    setText(title);
    setEnabled(enabled);
    setAction(std::move(action));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLook(look);
}

void KelvraTextButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
    update();
}

void KelvraTextButton::setLook(const Look& look)
{
    m_look = look;
    setFont(look.textStyle.font());
    setFixedHeight(look.height);
    updateGeometry();
    update();
}

QColor KelvraTextButton::titleColor() const
{
    return isEnabled() ? m_look.enabledColor : KelvraColors::textTertiary();
}

QSize KelvraTextButton::sizeHint() const
{
    // Rounding up leaves room for a fractional width: a title of 80.2 pixels asks for 81, where 80
    // could make paintEvent elide it.
    const int width = int(std::ceil(m_look.textStyle.horizontalAdvance(text())));
    return QSize(qMax(width, KelvraHitAreaButtonStyle::minimumSide), m_look.height);
}

QSize KelvraTextButton::minimumSizeHint() const
{
    // This can be narrower than the title, so a layout may shrink the button and leave paintEvent
    // to elide the text.
    return QSize(KelvraHitAreaButtonStyle::minimumSide, m_look.height);
}

void KelvraTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(titleColor());
    painter.setFont(m_look.textStyle.font());
    const QFontMetricsF metrics(m_look.textStyle.font());
    const QString title = metrics.elidedText(text(), Qt::ElideRight, width());
    // No mnemonic flag is passed, so an ampersand in the title is drawn as it stands.
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, title);
}

void KelvraTextButton::changeEvent(QEvent* event)
{
    KelvraHitAreaButton::changeEvent(event);
    // titleColor reads the enabled state while painting, so a repaint is enough; the size does not
    // depend on it.
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

// Static, so the constructor can call it before the object exists. It hides the base class's
// look(): through this type it returns the preset, even after setLook, and through the base type
// it returns the current Look.
KelvraTextButton::Look KelvraPrimaryButton::look()
{
    return {KelvraTypography::rowTitle(), KelvraColors::accent(), 52};
}

KelvraPrimaryButton::KelvraPrimaryButton(const QString& title, bool enabled, std::function<void()> action, QWidget* parent)
    : KelvraTextButton(look(), title, enabled, std::move(action), parent)
{
}

KelvraTextButton::Look KelvraSecondaryButton::look()
{
    return {KelvraTypography::button(), KelvraColors::textSecondary(), 52};
}

KelvraSecondaryButton::KelvraSecondaryButton(const QString& title, bool enabled, std::function<void()> action,
                                             QWidget* parent)
    : KelvraTextButton(look(), title, enabled, std::move(action), parent)
{
}

KelvraTextButton::Look KelvraCompactSecondaryButton::look()
{
    return {KelvraTypography::bodyStrong(), KelvraColors::textPrimary(), 44};
}

KelvraCompactSecondaryButton::KelvraCompactSecondaryButton(const QString& title, bool enabled,
                                                           std::function<void()> action, QWidget* parent)
    : KelvraTextButton(look(), title, enabled, std::move(action), parent)
{
}

// Same font and height as the secondary button; the colour alone sets it apart.
KelvraTextButton::Look KelvraDestructiveButton::look()
{
    return {KelvraTypography::button(), KelvraColors::error(), 52};
}

KelvraDestructiveButton::KelvraDestructiveButton(const QString& title, bool enabled, std::function<void()> action,
                                                 QWidget* parent)
    : KelvraTextButton(look(), title, enabled, std::move(action), parent)
{
}

} // namespace kelvra
