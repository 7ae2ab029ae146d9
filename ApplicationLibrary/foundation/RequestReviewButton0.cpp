/*
 * Keeps the owner's wish and the presence of an action apart, and works out the real visibility
 * from both whenever either one changes.
 */
#include "ApplicationLibrary/foundation/RequestReviewButton0.h"

namespace kelvra {

RequestReviewButton0::RequestReviewButton0(QWidget* label, QWidget* parent)
    : AccentPlainButton(label, {}, ButtonRole::none, parent)
{
    setObjectName(QStringLiteral("kelvra.settings.requestReview"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_requestReview) {
            m_requestReview();
        }
    });
    // Going past the override leaves m_wanted true, so setting an action later shows the button
    // without another call.
    QWidget::setVisible(false);
}

void RequestReviewButton0::setRequestReview(std::function<void()> requestReview)
{
    m_requestReview = std::move(requestReview);
    setVisible(m_wanted);
}

void RequestReviewButton0::setVisible(bool visible)
{
    m_wanted = visible;
    AccentPlainButton::setVisible(visible && m_requestReview);
}

RequestReviewButton0* makeRequestReviewButton(QWidget* label)
{
    return new RequestReviewButton0(label);
}

} // namespace kelvra
