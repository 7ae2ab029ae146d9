#pragma once
// The button that asks for a rating of the application. The desktop has no store rating
// prompt, so the action is pluggable: without one the button stays hidden, whatever its
// owner asks; with one it shows and each press runs the action once.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"

#include <functional>

namespace kelvra {

class RequestReviewButton0 : public AccentPlainButton {
    Q_OBJECT

public:
    explicit RequestReviewButton0(QWidget* label, QWidget* parent = nullptr);

    // The action a press runs (the platform's review request); none hides the button.
    void setRequestReview(std::function<void()> requestReview);
    bool hasRequestReview() const { return static_cast<bool>(m_requestReview); }

    void setVisible(bool visible) override;

private:
    std::function<void()> m_requestReview;
    bool m_wanted = true;
};

// The review button for a screen, with `label`.
RequestReviewButton0* makeRequestReviewButton(QWidget* label);

} // namespace kelvra
