#pragma once
// The frame of every dashboard card: an optional title (12 points above the content), an
// inner margin of 16 points, the full width offered, on the card surface.

#include "ApplicationLibrary/foundation/CardStyleModifier.h"

#include <QString>

namespace kelvra {

class DashboardCardView : public CardStyleModifier {
    Q_OBJECT

public:
    // Takes ownership of `content`. `isHalfWidth` says what the card is meant for; the
    // grid decides the rows.
    DashboardCardView(const QString& title, bool isHalfWidth, QWidget* content, QWidget* parent = nullptr);

    bool isHalfWidth() const { return m_halfWidth; }
    QWidget* cardContent() const { return m_cardContent; }

private:
    bool m_halfWidth;
    QWidget* m_cardContent;
};

} // namespace kelvra
