#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"

#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QResizeEvent>

namespace kelvra {

KelvraHitAreaButton::KelvraHitAreaButton(QWidget* parent, KelvraHitAreaButtonStyle style)
    : QAbstractButton(parent)
    , m_style(std::move(style))
{
    setFont(KelvraTypography::button());
    // A click should not pull keyboard focus away from a text field.
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide);
}

void KelvraHitAreaButton::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_content->show();
        placeContent();
    }
    updateGeometry();
}

void KelvraHitAreaButton::setHitAreaStyle(KelvraHitAreaButtonStyle style)
{
    m_style = std::move(style);
}

void KelvraHitAreaButton::setAction(std::function<void()> action)
{
    disconnect(m_action);
    if (action) {
        m_action = connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QSize KelvraHitAreaButton::sizeHint() const
{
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
    return m_style.shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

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
    const QSize size = this->size().boundedTo(m_content->maximumSize()).expandedTo(m_content->minimumSize());
    QRect frame(QPoint(), size);
    frame.moveCenter(rect().center());
    m_content->setGeometry(frame);
}

} // namespace kelvra
