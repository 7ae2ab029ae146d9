/*
 * Provides a button that either paints its own title or hosts a label widget that paints itself.
 * Both constructors end in setUp(), which connects the action and the recolouring. Presses,
 * releases, and palette or enabled changes all lead to colourLabel(), which repaints the title or
 * pushes the foreground colour into the hosted label.
 */
#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include "ApplicationLibrary/foundation/ColorContrast.h"

#include <QEvent>
#include <QPainter>

namespace kelvra {

// "R&D" is stored as "R&&D", so text() returns the doubled form; measuring and drawing both use
// Qt::TextShowMnemonic to turn it back into one ampersand.
AccentPlainButton::AccentPlainButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    // The title is plain text: an ampersand is shown, never taken as a shortcut mark.
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setUp(std::move(action));
}

AccentPlainButton::AccentPlainButton(QWidget* label, std::function<void()> action, ButtonRole role, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_role(role)
{
    if (m_label) {
        // Reparenting hides a widget, hence the show() below; the button becomes the label's
        // owner.
        m_label->setParent(this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->show();
        colourLabel();
    }
    setUp(std::move(action));
}

void AccentPlainButton::setUp(std::function<void()> action)
{
    // As wide as its label, like a link in running text, not a bar across the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // An empty function is left unconnected, as calling it would throw std::bad_function_call.
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    // Qt updates the down state before sending either signal, so foreground() already sees the new
    // state.
    connect(this, &QAbstractButton::pressed, this, &AccentPlainButton::colourLabel);
    connect(this, &QAbstractButton::released, this, &AccentPlainButton::colourLabel);
}

QColor AccentPlainButton::foreground() const
{
    // The desktop's highlight is made for selections behind text, not for text itself.
    QColor color = ColorContrast::readableText(palette().color(QPalette::Highlight), palette());
    if (isDown() || !isEnabled()) {
        color.setAlphaF(0.55F);
    }
    return color;
}

// Sets three text roles because widget types differ in which one they draw with. Once set, these
// roles no longer follow the button's palette, which is why changeEvent() must call this again.
void AccentPlainButton::colourLabel()
{
    if (!m_label) {
        update();
        return;
    }
    QPalette palette = m_label->palette();
    const QColor color = foreground();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, color);
    }
    m_label->setPalette(palette);
}

QSize AccentPlainButton::sizeHint() const
{
    if (m_label) {
        return m_label->sizeHint();
    }
    const QFontMetrics metrics(font());
    // The 2 extra pixels leave one on each side for the focus frame.
    return {metrics.boundingRect(QRect(), Qt::TextShowMnemonic, text()).width() + 2, metrics.height() + 2};
}

void AccentPlainButton::paintEvent(QPaintEvent*)
{
    if (m_label) {
        return;
    }
    QPainter painter(this);
    painter.setPen(foreground());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A 1 px outline is drawn one pixel beyond the rectangle's width and height, so both
        // shrink by one to stay inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void AccentPlainButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        colourLabel();
    }
}

// No layout is used; the label is stretched over the whole button here.
void AccentPlainButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (m_label) {
        m_label->setGeometry(rect());
    }
}

// These helpers return a button without a parent, so the caller must give it one or delete it.
AccentPlainButton* accentPlainButton(const QString& title, std::function<void()> action)
{
    return new AccentPlainButton(title, std::move(action));
}

AccentPlainButton* accentPlainButton(std::function<void()> action, QWidget* label)
{
    return new AccentPlainButton(label, std::move(action));
}

AccentPlainButton* accentPlainButton(ButtonRole role, std::function<void()> action, QWidget* label)
{
    return new AccentPlainButton(label, std::move(action), role);
}

} // namespace kelvra
