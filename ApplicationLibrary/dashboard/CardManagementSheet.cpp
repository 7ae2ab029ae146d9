/*
 * Lists the dashboard cards so that the user can reorder them by dragging and switch them on or
 * off. Clicks and drops call m_configuration, and its signals then bring the rows into line. A new
 * order rebuilds the rows, while a change of the enabled set updates them in place. While the
 * configuration loads, m_stack shows the progress widget instead of the list. Row i of the list
 * stands for entry i of the card order, which lets a drop be passed on as plain indices.
 */
#include "ApplicationLibrary/dashboard/CardManagementSheet.h"

#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Holds the card's enum value as an int, so that refreshRows can tell a row's card without asking
// the current order.
constexpr int kRoleCard = Qt::UserRole + 1;
constexpr int kIconSize = 16;

// Returns a label without a parent; the layout it is added to hands it to its widget, which then
// owns it. The pixel ratio comes from host because the new label is not in a window yet.
QLabel* image(const QString& symbol, const QColor& colour, const QWidget* host)
{
    auto* label = new QLabel;
    label->setPixmap(KelvraIcons::tintedPixmap(symbol, colour, QSize(kIconSize, kIconSize), host->devicePixelRatioF()));
    return label;
}

// A row: the drag handle, then the switch with the card's icon and title; a switched-off
// card's switch and label at half strength.
QWidget* cardRow(DashboardCard card, QWidget* host, const std::function<void()>& onToggle)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dashboard.cards.row.") + DashboardCards::rawValue(card));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    QLabel* handle = image(QStringLiteral("line.3.horizontal"), FormTextStyle::secondary(host->palette()), host);
    handle->setObjectName(QStringLiteral("dashboard.cards.handle"));
    layout->addWidget(handle);
    auto* toggle = new QWidget;
    toggle->setObjectName(QStringLiteral("dashboard.cards.toggle"));
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(8);
    toggleRow->addWidget(image(DashboardCards::icon(card), host->palette().color(QPalette::Text), host));
    auto* title = new QLabel(DashboardWords::standard(DashboardCards::title(card)));
    title->setTextFormat(Qt::PlainText);
    toggleRow->addWidget(title, 1);
    auto* flip = new FormSwitch;
    flip->setObjectName(QStringLiteral("dashboard.cards.switch.") + DashboardCards::rawValue(card));
    flip->setAccessibleName(title->text());
    flip->setEnabled(card != DashboardCard::profile);
    toggleRow->addWidget(flip);
    layout->addWidget(toggle, 1);
    // The effect covers the whole toggle widget, so switch, icon and title dim together and the
    // handle outside it does not. It has Qt's default opacity of 0.7 until refreshRows sets it to
    // 1.0 or 0.5.
    auto* dim = new QGraphicsOpacityEffect(toggle);
    toggle->setGraphicsEffect(dim);
    // clicked comes from the user, not from setChecked, so refreshRows can set the switch without
    // toggling the card again.
    QObject::connect(flip, &QAbstractButton::clicked, row, [onToggle] { onToggle(); });
    return row;
}

} // namespace

CardManagementSheet::CardManagementSheet(QWidget* parent)
    : QWidget(parent)
    , m_configuration(new DashboardCardConfiguration(this))
    , m_stack(new QStackedLayout)
    , m_loading(dashboardProgress())
    , m_list(new QListWidget)
    , m_reset(new QPushButton(DashboardWords::standard(DashboardWords::reset)))
    , m_done(new QPushButton(DashboardWords::standard(DashboardWords::done)))
{
    setObjectName(QStringLiteral("dashboard.cards"));
    setWindowTitle(DashboardWords::standard(DashboardWords::dashboardItems));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(DashboardWords::standard(DashboardWords::dashboardItems));
    title->setObjectName(QStringLiteral("dashboard.cards.title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(DashboardCardHeader::headlineFont(title->font()));
    title->setContentsMargins(20, 20, 20, 12);
    column->addWidget(title);
    column->addLayout(m_stack, 1);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("dashboard.cards.list"));
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 12, 20, 16);
    m_reset->setObjectName(QStringLiteral("dashboard.cards.reset"));
    m_done->setObjectName(QStringLiteral("dashboard.cards.done"));
    m_done->setDefault(true);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    connect(m_reset, &QPushButton::clicked, this, &CardManagementSheet::reset);
    connect(m_done, &QPushButton::clicked, this, &CardManagementSheet::dismiss);
    // With single selection one row moves at a time, so the end index is dropped. Qt counts the
    // destination before the row is taken out: dragging row 0 below row 2 gives start 0 and row 3.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex&, int start, int, const QModelIndex&, int row) { rowsMoved(start, row); });
    connect(m_configuration, &DashboardCardConfiguration::isLoadingChanged, this, &CardManagementSheet::rebuildRows);
    connect(m_configuration, &DashboardCardConfiguration::cardOrderChanged, this, [this] {
        // Not inside the list's own drop handling: the rows are rebuilt on the next turn.
        if (!m_rebuildQueued) {
            m_rebuildQueued = true;
            QMetaObject::invokeMethod(this, [this] { rebuildRows(); }, Qt::QueuedConnection);
        }
    });
    // Updated in place, because the switch whose click caused the change is still handling it and
    // must not be deleted by a rebuild.
    connect(m_configuration, &DashboardCardConfiguration::enabledCardsChanged, this, &CardManagementSheet::refreshRows);
    // The configuration began loading in its own constructor, before the connections above
    // existed, so its present state has to be read once here.
    rebuildRows();
}

// Finds the switch by the object name given in cardRow; null as long as no rows have been built.
FormSwitch* CardManagementSheet::cardSwitch(DashboardCard card) const
{
    return m_list->findChild<FormSwitch*>(QStringLiteral("dashboard.cards.switch.") + DashboardCards::rawValue(card));
}

bool CardManagementSheet::showsProgress() const { return m_stack->currentWidget() == m_loading; }

void CardManagementSheet::reset() { m_configuration->resetToDefaults(); }

void CardManagementSheet::dismiss()
{
    if (!PlatformSheet::dismiss(this)) {
        close();
    }
}

void CardManagementSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CardManagementSheet::rebuildRows()
{
    // Cleared before the early return below; otherwise a queued rebuild that meets a load would
    // leave the flag set and block later ones.
    m_rebuildQueued = false;
    if (m_configuration->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_list->clear();
    for (DashboardCard card : m_configuration->cardOrder()) {
        // This constructor appends the item to the list, so the rows come out in card order. It
        // emits no rowsMoved, so a rebuild is not taken for a drag.
        auto* item = new QListWidgetItem(m_list);
        item->setData(kRoleCard, int(card));
        // Without ItemIsDropEnabled a row cannot be dropped onto another, only between rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget* row = cardRow(card, this, [this, card] { m_configuration->toggleCard(card); });
        // The list takes the row height from the item, not from the widget set on it.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    refreshRows();
    m_stack->setCurrentWidget(m_list);
}

void CardManagementSheet::refreshRows()
{
    for (int i = 0; i < m_list->count(); ++i) {
        const auto card = DashboardCard(m_list->item(i)->data(kRoleCard).toInt());
        QWidget* row = m_list->itemWidget(m_list->item(i));
        if (!row) {
            continue;
        }
        const bool enabled = m_configuration->isEnabled(card);
        if (auto* flip = row->findChild<FormSwitch*>()) {
            const QSignalBlocker blocker(flip);
            flip->setChecked(card == DashboardCard::profile || enabled);
        }
        if (auto* toggle = row->findChild<QWidget*>(QStringLiteral("dashboard.cards.toggle"))) {
            if (auto* dim = qobject_cast<QGraphicsOpacityEffect*>(toggle->graphicsEffect())) {
                dim->setOpacity(enabled ? 1.0 : 0.5);
            }
        }
    }
}

void CardManagementSheet::rowsMoved(int source, int destination)
{
    m_configuration->moveCard({ source }, destination);
}

} // namespace kelvra
