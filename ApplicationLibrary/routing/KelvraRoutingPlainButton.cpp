/*
 * Hands the text button base one look shared by all instances and fixes both size policies, so a
 * layout keeps the button at its size hint instead of stretching it.
 */
#include "ApplicationLibrary/routing/KelvraRoutingPlainButton.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

namespace kelvra {

KelvraTextButton::Look KelvraRoutingPlainButton::look()
{
    return { KelvraTypography::bodyLarge(), KelvraColors::accent(), KelvraHitAreaButtonStyle::minimumSide };
}

KelvraRoutingPlainButton::KelvraRoutingPlainButton(const QString& title, std::function<void()> action, QWidget* parent)
    : KelvraTextButton(look(), title, true, std::move(action), parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace kelvra
