/*
 * Restyles an existing widget tree in place. The palette and font are set on the root, from which
 * Qt passes them down to children that have not set their own, while button sizes and hit areas
 * are set on each button found. The buttons are searched for once, during the call, so it belongs
 * after the controls have been created.
 */
#include "ApplicationLibrary/foundation/KelvraDarkControlStyle.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButtonStyle.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QAbstractButton>
#include <QPalette>

namespace kelvra {

namespace {

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, KelvraColors::background());
    palette.setColor(QPalette::WindowText, KelvraColors::textPrimary());
    palette.setColor(QPalette::Base, KelvraColors::surface());
    palette.setColor(QPalette::AlternateBase, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::Text, KelvraColors::textPrimary());
    palette.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    palette.setColor(QPalette::Button, KelvraColors::surface());
    palette.setColor(QPalette::ButtonText, KelvraColors::textPrimary());
    palette.setColor(QPalette::Highlight, KelvraColors::accent());
    palette.setColor(QPalette::HighlightedText, KelvraColors::background());
    palette.setColor(QPalette::ToolTipBase, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::ToolTipText, KelvraColors::textPrimary());
    palette.setColor(QPalette::Link, KelvraColors::accent());
    // The setColor calls above, which name no group, write the active, inactive and disabled
    // colours alike. These overrides must therefore come after them, or the muted text would be
    // overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, KelvraColors::textMuted());
    }
    return palette;
}

} // namespace

QWidget* kelvraDarkControlStyle(QWidget* widget)
{
    widget->setPalette(darkPalette());
    widget->setFont(KelvraTypography::bodyLarge());
    const int side = KelvraHitAreaButtonStyle::minimumSide;
    // The search covers nested children at every depth but not `widget` itself, which is why the
    // root is checked separately below.
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        // Raises each side on its own and never lowers one: with a side of 44, a minimum of 20 by
        // 60 becomes 44 by 60.
        button->setMinimumSize(button->minimumSize().expandedTo(QSize(side, side)));
        if (auto* hitArea = qobject_cast<KelvraHitAreaButton*>(button)) {
            hitArea->setHitAreaStyle(KelvraHitAreaButtonStyle::rectangle());
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setMinimumSize(button->minimumSize().expandedTo(QSize(side, side)));
    }
    return widget;
}

} // namespace kelvra
