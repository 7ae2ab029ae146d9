/*
 * Builds a menu row from an icon column and a title label, then hands the finished row to the
 * button base class as its content. The title is held twice, as the button's own text and in the
 * label, so it must change through setTitle.
 */
#include "ApplicationLibrary/foundation/KelvraMenuActionRow.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QHBoxLayout>

namespace kelvra {

KelvraMenuActionRow::KelvraMenuActionRow(const QString& title, QWidget* icon, std::function<void()> action,
                                         QWidget* parent)
    : KelvraHitAreaButton(parent)
    , m_title(new KelvraTextLabel(title, KelvraTypography::rowTitle(), KelvraColors::textPrimary()))
    , m_icon(icon)
{
    setText(title);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 15, 16, 15);
    layout->setSpacing(16);
    // The fixed-width column is added even when the icon is null, so titles line up: 16 + 26 + 16
    // puts the title 58 pixels from the inner row's leading edge.
    auto* iconColumn = new QWidget;
    iconColumn->setFixedWidth(iconWidth);
    auto* iconLayout = new QHBoxLayout(iconColumn);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    if (m_icon) {
        iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    }
    layout->addWidget(iconColumn);
    layout->addWidget(m_title, 1);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setContent(row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAction(std::move(action));
}

QString KelvraMenuActionRow::title() const { return m_title->text(); }

void KelvraMenuActionRow::setTitle(const QString& title)
{
    setText(title);
    m_title->setText(title);
}

} // namespace kelvra
