/*
 * A combo box that stores each action's integer value beside its label. Reading, selecting and
 * relabelling go through that value, so none of them depends on the language of the text. User
 * choices leave through chosen(), while painting is done by hand to shorten the label and draw the
 * arrow.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterActionPicker.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kelvra {

namespace {

constexpr int arrowSide = 12;

} // namespace

KelvraAppFilterActionPicker::KelvraAppFilterActionPicker(QWidget* parent)
    : QComboBox(parent)
{
    setFixedWidth(fixedWidth);
    setFont(KelvraTypography::body());
    for (KelvraAppFilterAction action : allAppFilterActions) {
        addItem(KelvraAppFilterRuleText::actionTitle(action), int(action));
    }
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    // Qt emits activated only for a choice made by the user, also when the current item is picked
    // again, so chosen() can repeat the same action.
    connect(this, &QComboBox::activated, this, [this](int index) {
        Q_EMIT chosen(KelvraAppFilterAction(itemData(index).toInt()));
    });
}

// With no current item the data is an invalid variant, whose toInt() gives 0.
KelvraAppFilterAction KelvraAppFilterActionPicker::action() const { return KelvraAppFilterAction(currentData().toInt()); }

void KelvraAppFilterActionPicker::setAction(KelvraAppFilterAction action)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(int(action)));
}

void KelvraAppFilterActionPicker::retranslate()
{
    // Only the texts are replaced; the stored values and the current index stay, so the selection
    // survives a change of language.
    for (int index = 0; index < count(); ++index) {
        setItemText(index, KelvraAppFilterRuleText::actionTitle(KelvraAppFilterAction(itemData(index).toInt())));
    }
}

void KelvraAppFilterActionPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The shortened text goes into the style option only, so the item keeps its full label.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // The style sheet takes the style's own arrow away; draw the design's chevron instead.
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QSize glyph(arrowSide, arrowSide);
    const QColor color = isEnabled() ? KelvraColors::textSecondary() : KelvraColors::textTertiary();
    // Centres the glyph by moving its top left corner half a side from the arrow's centre: an
    // arrow area of 20 by 20 at (160, 6) has its centre at (169, 15), so the glyph starts at (163,
    // 9).
    painter.drawPixmap(QRect(QPoint(), glyph).translated(arrow.center() - QPoint(arrowSide / 2, arrowSide / 2)),
        KelvraIcons::tintedPixmap(QStringLiteral("chevron.down"), color, glyph, devicePixelRatioF()));
}

QString KelvraAppFilterActionPicker::styleSheet()
{
    // The names fill %1 to %5 in order, and name() writes #rrggbb without alpha. The string holds
    // the colours as they are at this call.
    return QStringLiteral(R"(
QComboBox, QToolButton {
    background: %1; color: %2; border: none; border-radius: 8px; padding: 6px 10px; min-height: 20px;
}
QComboBox:disabled, QToolButton:disabled { color: %3; }
QComboBox::drop-down { border: none; width: 20px; }
QToolButton::menu-indicator { subcontrol-position: right center; right: 8px; }
QComboBox QAbstractItemView, QMenu {
    background: %4; color: %2; border: 1px solid %1; selection-background-color: %5; selection-color: %2;
}
QMenu::item { padding: 6px 18px; }
QMenu::item:selected { background: %5; }
)")
        .arg(KelvraColors::surfaceRaised().name(), KelvraColors::textPrimary().name(), KelvraColors::textTertiary().name(),
            KelvraColors::surface().name(), KelvraColors::accentDark().name());
}

} // namespace kelvra
