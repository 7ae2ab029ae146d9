/*
 * Draws one group of the model and sends taps back to it. refresh() is the path from model to
 * widgets: it looks the group up by tag, fills the header and then updates either the cards or the
 * delay bar. Button and card clicks go to the model and change no widget directly; nothing in this
 * class connects to groupsChanged, so its owner has to call refresh() after a change. A resize
 * feeds m_geometryWidth, from which the column count and the bar's rows are worked out.
 */
#include "ApplicationLibrary/engine/GroupView.h"

#include "ApplicationLibrary/engine/GroupDelay.h"
#include "ApplicationLibrary/engine/GroupDelayBar.h"
#include "ApplicationLibrary/engine/GroupItemView.h"
#include "ApplicationLibrary/engine/GroupListViewModel.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Plain text keeps a tag that looks like markup from being rendered as rich text.
QLabel* plainLabel(const char* name, const QFont& font)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QFont headlineFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

std::optional<OutboundGroupItem> itemOf(const OutboundGroup& group, const QString& tag)
{
    for (const OutboundGroupItem& item : group.items) {
        if (item.tag == tag) {
            return item;
        }
    }
    return std::nullopt;
}

} // namespace

// The model is held by reference and must outlive the view. refresh() comes last because it writes
// to the header labels, grid and bar made before it.
GroupView::GroupView(GroupListViewModel& model, const QString& tag, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_tag(tag)
{
    setObjectName(QStringLiteral("kelvra.groups.section.") + tag);
    // As tall as its content: the page's column, not the section, takes the spare height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("kelvra.groups.grid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_bar = new GroupDelayBar;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin(), 0, margin(), 0);
    column->addWidget(buildHeader());
    column->addWidget(m_grid);
    column->addWidget(m_bar);
    refresh();
}

int GroupView::margin() const { return style()->pixelMetric(QStyle::PM_LayoutLeftMargin); }

QWidget* GroupView::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("kelvra.groups.header"));
    m_title = plainLabel("kelvra.groups.tag", headlineFont());
    m_type = plainLabel("kelvra.groups.type", FormTextStyle::subheadline());
    FormTextStyle::makeSecondary(m_type);
    m_count = plainLabel("kelvra.groups.count", FormTextStyle::subheadline());
    m_count->setContentsMargins(4, 2, 4, 2);
    m_count->setAutoFillBackground(false);
    m_count->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 128); border-radius: 4px; }"));

    m_expand = new QToolButton;
    m_expand->setObjectName(QStringLiteral("kelvra.groups.expand"));
    m_expand->setAutoRaise(true);
    connect(m_expand, &QToolButton::clicked, this, [this] { m_model.toggleExpand(m_tag); });
    m_urlTest = new QToolButton;
    m_urlTest->setObjectName(QStringLiteral("kelvra.groups.urlTest"));
    m_urlTest->setAutoRaise(true);
    m_urlTest->setIcon(KelvraIcons::icon(QStringLiteral("bolt.fill")));
    connect(m_urlTest, &QToolButton::clicked, this, [this] { m_model.urlTest(m_tag); });

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 8);
    row->addWidget(m_title);
    row->addWidget(m_type);
    row->addWidget(m_count);
    row->addWidget(m_expand);
    row->addWidget(m_urlTest);
    row->addStretch(1);
    return header;
}

void GroupView::refresh()
{
    const OutboundGroup* group = m_model.group(m_tag);
    if (!group) {
        return;
    }
    m_title->setText(group->tag);
    m_type->setText(group->displayType());
    m_count->setText(QString::number(group->items.size()));
    m_expand->setIcon(KelvraIcons::icon(group->isExpand ? QStringLiteral("arrow.down.to.line") : QStringLiteral("arrow.up.to.line")));
    m_grid->setVisible(group->isExpand);
    m_bar->setVisible(!group->isExpand);
    // Just the visible half is updated; the hidden one can be out of date until the group is
    // flipped and this runs again.
    if (group->isExpand) {
        rebuildGrid(*group);
    } else {
        m_bar->display(group->items, group->selected, GroupDelay::rowSizes(int(group->items.size()), m_geometryWidth));
    }
}

// Cards are kept while the member tags and their order stay the same, so a new delay or selection
// redraws them instead of replacing widgets.
void GroupView::rebuildGrid(const OutboundGroup& group)
{
    QStringList tags;
    for (const OutboundGroupItem& item : group.items) {
        tags.append(item.tag);
    }
    if (tags != m_cardTags) {
        for (GroupItemView* cell : std::as_const(m_cells)) {
            m_gridLayout->removeWidget(cell);
            cell->hide();
            // Deleted later, so a card whose signal is still being delivered is not destroyed
            // under it; it stays hidden until then.
            cell->deleteLater();
        }
        m_cells.clear();
        m_cards.clear();
        for (const QString& tag : tags) {
            // A repeated tag gets one card, but m_cardTags keeps the whole list: for a, b, a there
            // are two cards, and the next refresh still finds the tags equal.
            if (m_cards.contains(tag)) {
                continue;
            }
            auto* card = new GroupItemView(tag);
            connect(card, &GroupItemView::clicked, this, [this, tag] { tapCard(tag); });
            m_cards.insert(tag, card);
            m_cells.append(card);
        }
        m_cardTags = tags;
        // Zero differs from the real column count, so layoutGrid() places the new cards even when
        // the width is the same.
        m_gridColumns = 0;
    }
    for (auto card = m_cards.cbegin(); card != m_cards.cend(); ++card) {
        (*card)->display(itemOf(group, card.key()), card.key() == group.selected);
    }
    layoutGrid();
}

void GroupView::layoutGrid()
{
    const int columns = columnCount();
    if (columns == m_gridColumns) {
        return;
    }
    for (GroupItemView* cell : std::as_const(m_cells)) {
        m_gridLayout->removeWidget(cell);
    }
    // Going from three columns to two sets the stretches to 1, 1, 0; without the last one the
    // empty column would still take its share of the width.
    for (int column = 0; column < std::max(columns, m_gridColumns); ++column) {
        m_gridLayout->setColumnStretch(column, column < columns ? 1 : 0);
    }
    for (int index = 0; index < m_cells.size(); ++index) {
        // With three columns, index 4 goes to row 1, column 1. show() follows addWidget() because
        // a card without a parent would open as a window.
        m_gridLayout->addWidget(m_cells[index], index / columns, index % columns);
        m_cells[index]->show();
    }
    m_gridColumns = columns;
}

int GroupView::columnCount() const { return GroupDelay::columnCount(m_geometryWidth); }

GroupItemView* GroupView::card(const QString& itemTag) const { return m_cards.value(itemTag); }

void GroupView::tapCard(const QString& itemTag)
{
    const OutboundGroup* group = m_model.group(m_tag);
    if (!group || !group->selectable) {
        return;
    }
    // A member that left the group before this card was redrawn has nothing to select.
    const std::optional<OutboundGroupItem> item = itemOf(*group, itemTag);
    if (!item || item->tag == group->selected) {
        return;
    }
    m_model.selectOutbound(group->tag, item->tag);
}

void GroupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With margins of 9, a section 318 wide gives 300, the initial width, and nothing is redone. A
    // change of height alone also stops here, which keeps the height changes that refresh() causes
    // from starting it again.
    const double width = event->size().width() - 2 * margin();
    if (width != m_geometryWidth) {
        m_geometryWidth = width;
        refresh();
    }
}

} // namespace kelvra
