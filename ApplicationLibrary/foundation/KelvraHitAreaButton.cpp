/*
 * Joins a clickable shape, an optional content widget and keyboard handling in one button. Mouse
 * presses are tested against the shape by hitButton. Return and Enter arrive as key events when
 * the button has the focus, or through its own shortcuts when it is the default. These routes all
 * end in clicked(), to which setAction connects the caller's function.
 */
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"

#include "ApplicationLibrary/foundation/KelvraFocusRing.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QShortcut>

namespace kelvra {
namespace {

// Return or Enter (the keypad's too) without a modifier.
bool isEnterKey(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// m_style is declared before m_focusRing and so is initialised first; the ring must read the shape
// from it, because `style` has already been moved from.
KelvraHitAreaButton::KelvraHitAreaButton(QWidget* parent, KelvraHitAreaButtonStyle style)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_focusRing(new KelvraFocusRing(*this, m_style.shape))
{
    setFont(KelvraTypography::button());
    // A click should not pull keyboard focus away from a text field.
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide);
}

void KelvraHitAreaButton::setContent(QWidget* content)
{
    // The previous content is destroyed here, so pointers to it from content() end with this call.
    // Null simply leaves the button empty.
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_content->show();
        placeContent();
    }
    // Both size hints depend on the content, so the surrounding layout has to ask for them again.
    updateGeometry();
}

void KelvraHitAreaButton::setHitAreaStyle(KelvraHitAreaButtonStyle style)
{
    m_style = std::move(style);
    m_focusRing->setShape(m_style.shape);
}

void KelvraHitAreaButton::setDefault(bool isDefault)
{
    if (isDefault == this->isDefault()) {
        return;
    }
    // A non-empty m_defaultKeys is what isDefault() reports, so the list has to be cleared
    // together with the shortcuts.
    qDeleteAll(m_defaultKeys);
    m_defaultKeys.clear();
    if (!isDefault) {
        return;
    }
    // Shortcuts of this button's own: they act only while it shows and is enabled.
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &QAbstractButton::click);
        m_defaultKeys.append(shortcut);
    }
}

bool KelvraHitAreaButton::event(QEvent* event)
{
    // The focused button takes Return and Enter before the window's default button does.
    if (event->type() == QEvent::ShortcutOverride && hasFocus() && isEnterKey(static_cast<QKeyEvent&>(*event))) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of matching it
        // against shortcuts.
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

void KelvraHitAreaButton::keyPressEvent(QKeyEvent* event)
{
    // A held key clicks once here; its repeats, and other keys such as Space, go on to the base
    // class.
    if (isEnterKey(*event) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KelvraHitAreaButton::setAction(std::function<void()> action)
{
    // Dropping the old connection first keeps one action at a time; an empty `action` just removes
    // it.
    disconnect(m_action);
    if (action) {
        m_action = connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QSize KelvraHitAreaButton::sizeHint() const
{
    // Without content the size is (-1, -1), which expands to 44 by 44; content of 100 by 20 gives
    // 100 by 44.
    const QSize content = m_content ? m_content->sizeHint() : QSize();
    return content.expandedTo(QSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide));
}

QSize KelvraHitAreaButton::minimumSizeHint() const
{
    const QSize content = m_content ? m_content->minimumSizeHint() : QSize();
    return content.expandedTo(QSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide));
}

bool KelvraHitAreaButton::hitButton(const QPoint& position) const
{
    // The half pixel tests the pixel's centre: in a 44-wide button, x = 0 becomes 0.5 and x = 43
    // becomes 43.5, both inside.
    return m_style.shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

// The base class leaves painting pure virtual; this empty body lets a button exist that only shows
// its content.
void KelvraHitAreaButton::paintEvent(QPaintEvent*)
{
}

void KelvraHitAreaButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeContent();
}

void KelvraHitAreaButton::placeContent()
{
    if (!m_content) {
        return;
    }
    // The minimum is applied last, so it wins over both the button's size and the maximum. In a
    // 200 by 44 button, content with a maximum of 120 by 30 gets exactly that, centred.
    const QSize size = this->size().boundedTo(m_content->maximumSize()).expandedTo(m_content->minimumSize());
    QRect frame(QPoint(), size);
    frame.moveCenter(rect().center());
    m_content->setGeometry(frame);
}

} // namespace kelvra
