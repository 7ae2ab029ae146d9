/*
 * Builds the region picker's screen and connects it to its view model. The model's signals drive
 * it: broad changes run refresh(), which picks one of four pages and rebuilds the rows, while a
 * change to one region updates just its row. Presses go the other way, from a tile through the
 * list's handler to the model's selectRegion(). A finished pick closes the screen through the back
 * callback, and a failed one opens an alert whose closing clears the error in the model.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTileList.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QMessageBox>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvra {
namespace {

KelvraTextLabel* centredText(const QColor& color, QWidget* parent)
{
    auto* label = new KelvraTextLabel(QString(), KelvraTypography::bodyLarge(), color, parent);
    label->setWrapping(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// `content` with `margin` points of room on every side, centred.
QWidget* padded(QWidget* content, int margin)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addStretch(1);
    layout->addWidget(content);
    layout->addStretch(1);
    return holder;
}

} // namespace

KelvraRegionView::KelvraRegionView(KelvraStrings strings, KelvraRegionManager& regionManager, TunnelControl* tunnel,
    std::function<void()> onBack, KelvraReconnectHelper::Limits reconnectLimits, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_model(new KelvraRegionViewModel(regionManager, tunnel, reconnectLimits, this))
    , m_manager(&regionManager)
    , m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("kelvra.region"));
    KelvraAppBackground::attach(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KelvraScreenTopBar(m_strings.region.title, [this] {
        if (m_onBack) {
            m_onBack();
        }
    }, QStringLiteral("kelvra.region.back"), true, false));

    // Made without a parent: the layouts they are added to below hand them to their pages, so they
    // are freed with the view.
    m_progress = new KelvraActivitySpinner(KelvraColors::accent(), 28, QSize(40, 40));
    m_error = centredText(KelvraColors::error(), nullptr);
    m_error->setObjectName(QStringLiteral("kelvra.region.error"));
    m_empty = centredText(KelvraColors::textSecondary(), nullptr);
    m_empty->setObjectName(QStringLiteral("kelvra.region.empty"));
    m_empty->setText(m_strings.region.noServersAvailable);

    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    auto* progressPage = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    // The pages go in as progress, error, empty, list. refresh() uses the numeric value of Content
    // as the page index, so this order and the enum's must stay the same.
    m_stack->addWidget(progressPage);
    m_stack->addWidget(padded(m_error, 24));
    m_stack->addWidget(padded(m_empty, 24));
    m_stack->addWidget(buildList());
    column->addWidget(body, 1);

    connect(m_model, &KelvraRegionViewModel::changed, this, &KelvraRegionView::refresh);
    // Kept apart from refresh() so that one new result costs one row, not a rebuild of them all.
    connect(m_model, &KelvraRegionViewModel::regionChanged, this, &KelvraRegionView::syncTile);
    connect(m_model, &KelvraRegionViewModel::selectingChanged, this, &KelvraRegionView::refresh);
    connect(m_model, &KelvraRegionViewModel::picked, this, &KelvraRegionView::closeAfterPick);
    connect(m_model, &KelvraRegionViewModel::selectionErrorChanged, this, &KelvraRegionView::showSelectionError);
    // The signals report later changes only; this call shows the state the model already has.
    refresh();
}

// The alert's parent is the window, not this view, so it would stay open after the view if it were
// not deleted here.
KelvraRegionView::~KelvraRegionView()
{
    if (m_alert) {
        delete m_alert;
    }
}

// The cached note and the recheck button sit above the scroll area, so they stay in place while
// the tiles scroll.
QWidget* KelvraRegionView::buildList()
{
    m_list = new QWidget;
    auto* layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_cachedHolder = new QWidget(m_list);
    auto* cached = new QVBoxLayout(m_cachedHolder);
    cached->setContentsMargins(16 + 12, 12 + 10, 16 + 12, 10);
    m_cachedNote = new KelvraTextLabel(m_strings.region.profilesShowingCached, KelvraTypography::caption(), KelvraColors::textSecondary(),
        m_cachedHolder);
    m_cachedNote->setObjectName(QStringLiteral("kelvra.region.cached"));
    m_cachedNote->setWrapping(true);
    m_cachedNote->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    cached->addWidget(m_cachedNote);
    layout->addWidget(m_cachedHolder);

    auto* recheckHolder = new QWidget(m_list);
    auto* recheckRow = new QVBoxLayout(recheckHolder);
    recheckRow->setContentsMargins(16, 0, 16, 0);
    m_recheck = new KelvraCompactSecondaryButton(m_strings.region.recheck, true, [this] { m_model->recheck(); }, recheckHolder);
    m_recheck->setObjectName(QStringLiteral("kelvra.region.refresh"));
    recheckRow->addWidget(m_recheck);
    layout->addWidget(recheckHolder);

    // Turns null when the view goes, so a press delivered after that does nothing.
    QPointer<KelvraRegionView> self(this);
    m_tileList = new KelvraRegionTileList(m_strings.region, [self](const KelvraRegionItem& region) {
        if (self) {
            self->m_model->selectRegion(region);
        }
    });
    auto* scroll = new KelvraScrollArea(m_tileList, m_list);
    scroll->setObjectName(QStringLiteral("kelvra.region.list"));
    layout->addWidget(scroll, 1);
    return m_list;
}

QList<KelvraRegionTile*> KelvraRegionView::tiles() const { return m_tileList->tiles(); }

KelvraRegionTile* KelvraRegionView::tile(const QString& id) const { return m_tileList->tile(id); }

void KelvraRegionView::refresh()
{
    if (!m_manager) {
        return;
    }
    const KelvraRegionManager& manager = *m_manager;
    const Content content = m_model->content();
    // The error text is an optional and is read for this page alone; content() must report
    // loadError only while the manager holds an error.
    if (content == Content::loadError) {
        m_error->setText(*manager.loadError());
    }
    m_stack->setCurrentIndex(int(content));
    // A hidden holder takes its margins out of the layout too, which hiding the note alone would
    // not do.
    m_cachedHolder->setVisible(manager.usingCachedProfiles());
    m_recheck->setTitle(manager.isMeasuring() ? m_strings.region.checking : m_strings.region.recheck);
    // The same lock disables the tiles in rowOf(), so a recheck and a pick are blocked together.
    m_recheck->setEnabled(!m_model->tilesLocked());
    KelvraAccessibility::setValue(*m_recheck, manager.latencyRefreshState().text());
    syncTiles();
}

// Callers check m_manager first. The selected region is matched by server id and not as a whole
// item, because the manager's copies may differ in their measurements; with no selection each row
// is unselected. An unavailable region stays disabled even when the tiles are unlocked.
KelvraRegionTileList::Row KelvraRegionView::rowOf(const KelvraRegionItem& region) const
{
    const std::optional<KelvraRegionItem>& selected = m_manager->selectedRegion();
    return { region, selected && selected->server.id == region.server.id, !m_model->tilesLocked() && region.available };
}

// Builds a row for each region, shown or not; the list then feeds tiles only for those near the
// view.
void KelvraRegionView::syncTiles()
{
    const QList<KelvraRegionItem>& regions = m_manager->regions();
    QList<KelvraRegionTileList::Row> rows;
    rows.reserve(regions.size());
    for (const KelvraRegionItem& region : regions) {
        rows.append(rowOf(region));
    }
    m_tileList->setRows(std::move(rows));
}

void KelvraRegionView::syncTile(qsizetype index)
{
    // The list checks the index again against its own rows, whose count may differ from the
    // manager's until the next refresh().
    if (m_manager && index < m_manager->regions().size()) {
        m_tileList->setRow(index, rowOf(m_manager->regions()[index]));
    }
}

// The pick may outlive the sheet: close only the screen that is still shown.
void KelvraRegionView::closeAfterPick()
{
    if (isVisible() && m_onBack) {
        m_onBack();
    }
}

// Runs when an error is set and when it is cleared: any earlier alert is removed first, and a new
// one opens only if the model holds an error now.
void KelvraRegionView::showSelectionError()
{
    if (m_alert) {
        // Cut first, or the old alert's finished signal could clear the very error that is about
        // to be shown. deleteLater() keeps the box alive until control returns to the event loop,
        // in case this call came from one of its own signals.
        QObject::disconnect(m_alert, nullptr, m_model, nullptr);
        m_alert->deleteLater();
        m_alert.clear();
    }
    const std::optional<QString>& error = m_model->selectionError();
    if (!error) {
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::NoIcon, KelvraBundleWords::standard(QStringLiteral("Error")), *error,
        QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("kelvra.region.alert"));
    // Characters in the message that look like markup are shown as they are.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(KelvraBundleWords::standard(QStringLiteral("Ok")), QMessageBox::AcceptRole);
    // Blocks input to this window and its parents, not to the application's unrelated windows.
    alert->setWindowModality(Qt::WindowModal);
    // Closing it any way clears the error.
    QObject::connect(alert, &QMessageBox::finished, m_model, &KelvraRegionViewModel::clearSelectionError);
    m_alert = alert;
    // open() returns at once, unlike exec(), so m_alert is set before it and the result arrives
    // through finished.
    alert->open();
}

} // namespace kelvra
