/*
 * Lays out one rule as two labels above a line of buttons and wires each button to a callback
 * taken from Actions. The row keeps a copy of the rule and has no way to change it, so a changed
 * rule needs a new row. The symbol buttons bake their colour into a pixmap and redraw it when
 * their enabled state changes.
 */
#include "ApplicationLibrary/routing/KelvraRoutingRuleRow.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraRoutingPlainButton.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// A symbol button: the symbol in its colour, in the tertiary text colour while disabled.
class SymbolButton : public KelvraHitAreaButton {
public:
    SymbolButton(const QString& symbol, const QColor& color, const QString& accessibleName, std::function<void()> action)
        : m_symbol(symbol)
        , m_color(color)
    {
        // The label goes in first because updateSymbol fetches it back through content().
        setContent(new QLabel);
        // The button shows no text, so the name serves both assistive technology and the tooltip.
        setAccessibleName(accessibleName);
        setToolTip(accessibleName);
        setAction(std::move(action));
        setFixedSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide);
        updateSymbol();
    }

protected:
    // The constructor draws the symbol while the button is still enabled; a later
    // setEnabled(false), as on the first row's up arrow, reaches the pixmap through here.
    void changeEvent(QEvent* event) override
    {
        KelvraHitAreaButton::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) {
            updateSymbol();
        }
    }

private:
    void updateSymbol()
    {
        auto* label = static_cast<QLabel*>(content());
        const QColor& tint = isEnabled() ? m_color : KelvraColors::textTertiary();
        const QSize side(KelvraRoutingRuleRow::symbolSide, KelvraRoutingRuleRow::symbolSide);
        label->setPixmap(KelvraIcons::tintedPixmap(m_symbol, tint, side, devicePixelRatioF()));
        label->setAlignment(Qt::AlignCenter);
        // The label fills the whole hit area, which is larger than the symbol, and the alignment
        // centres the pixmap in it.
        label->setFixedSize(KelvraHitAreaButtonStyle::minimumSide, KelvraHitAreaButtonStyle::minimumSide);
    }

    QString m_symbol;
    QColor m_color;
};

} // namespace

KelvraRoutingRuleRow::KelvraRoutingRuleRow(const KelvraRoutingRule& rule, bool first, bool last, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_rule(rule)
{
    // Only the row's name carries the rule id. The names of the labels and buttons repeat in each
    // row, so a lookup for one of them has to start from its row.
    setObjectName(objectNameFor(rule.id));

    auto* value = new KelvraTextLabel(rule.value, KelvraTypography::rowTitle(), KelvraColors::textPrimary());
    value->setObjectName(QStringLiteral("kelvra.routing.rule.valueText"));
    value->setWrapping(true);
    auto* action = new KelvraTextLabel(actionTitle(rule.action), KelvraTypography::body(), KelvraColors::accent());
    action->setObjectName(QStringLiteral("kelvra.routing.rule.actionText"));

    auto* edit = new KelvraRoutingPlainButton(KelvraRoutingWords::localized(KelvraRoutingWords::editRule), std::move(actions.edit));
    edit->setObjectName(QStringLiteral("kelvra.routing.rule.edit"));
    auto* up = new SymbolButton(QStringLiteral("arrow.up"), KelvraColors::accent(), KelvraRoutingWords::localized(KelvraRoutingWords::moveUp),
        std::move(actions.moveUp));
    up->setObjectName(QStringLiteral("kelvra.routing.rule.moveUp"));
    // A rule that is alone in the list is both first and last, so both of its arrows are disabled.
    up->setEnabled(!first);
    auto* down = new SymbolButton(QStringLiteral("arrow.down"), KelvraColors::accent(),
        KelvraRoutingWords::localized(KelvraRoutingWords::moveDown), std::move(actions.moveDown));
    down->setObjectName(QStringLiteral("kelvra.routing.rule.moveDown"));
    down->setEnabled(!last);
    auto* remove = new SymbolButton(QStringLiteral("trash"), KelvraColors::error(),
        KelvraRoutingWords::localized(KelvraRoutingWords::deleteRule), std::move(actions.remove));
    remove->setObjectName(QStringLiteral("kelvra.routing.rule.delete"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(buttonSpacing);
    buttons->addWidget(edit);
    // The stretch keeps the edit button at the leading edge and pushes the arrows and the delete
    // button to the trailing one.
    buttons->addStretch(1);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addWidget(remove);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(spacing);
    column->addWidget(value);
    column->addWidget(action);
    column->addLayout(buttons);
}

QString KelvraRoutingRuleRow::objectNameFor(const QUuid& id)
{
    // Without braces the id is its 36 characters, hyphens included, straight after the final dot.
    return QStringLiteral("kelvra.routing.rule.row.") + id.toString(QUuid::WithoutBraces);
}

QString KelvraRoutingRuleRow::actionTitle(KelvraRoutingAction action)
{
    // There is no default case, so a compiler can warn when a new action lacks a caption; a value
    // outside the enum falls through to an empty string.
    switch (action) {
    case KelvraRoutingAction::vpn: return KelvraRoutingWords::vpn;
    case KelvraRoutingAction::direct: return KelvraRoutingWords::localized(KelvraRoutingWords::direct);
    case KelvraRoutingAction::block: return KelvraRoutingWords::localized(KelvraRoutingWords::block);
    }
    return {};
}

} // namespace kelvra
