/*
 * Keeps a column as tall as all its rows but creates tiles only for the rows near the visible
 * part. placeTiles() does the work: it works out the row range, releases tiles that left it and
 * gives each row in it a tile, kept, reused or new. New rows, moves, resizes, showing and a resize
 * of the parent all lead there. m_shown and m_free together hold the tiles made, each in one of
 * the two.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionTileList.h"

#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"

#include <QEvent>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace kelvra {

KelvraRegionTileList::KelvraRegionTileList(KelvraRegionStrings strings, std::function<void(const KelvraRegionItem&)> onPress, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_onPress(std::move(onPress))
{
    setObjectName(QStringLiteral("kelvra.region.tiles"));
    setFixedHeight(2 * verticalMargin);
}

int KelvraRegionTileList::tileHeight() const { return KelvraRegionTile::rowHeight + 2 * KelvraRegionTile::verticalInset; }

void KelvraRegionTileList::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    setFixedHeight(2 * verticalMargin + int(m_rows.size()) * tileHeight());
    // Called directly as well, since new rows of the same count leave the height unchanged and
    // bring no resize event.
    placeTiles();
}

// For new values of the same region: the tile is looked up by the new row's id and is not moved.
// An index out of range is ignored.
void KelvraRegionTileList::setRow(qsizetype index, Row row)
{
    if (index < 0 || index >= m_rows.size()) {
        return;
    }
    if (KelvraRegionTile* tile = m_shown.value(row.region.server.id)) {
        // Fed before the move below, which leaves `row` without its content.
        tile->set(row.region, m_strings, row.selected, row.enabled);
    }
    m_rows[index] = std::move(row);
}

QList<KelvraRegionTile*> KelvraRegionTileList::tiles() const
{
    // m_shown is a hash without order, so the rows give the order.
    QList<KelvraRegionTile*> ordered;
    for (const Row& row : m_rows) {
        if (KelvraRegionTile* tile = m_shown.value(row.region.server.id)) {
            ordered.append(tile);
        }
    }
    return ordered;
}

std::pair<int, int> KelvraRegionTileList::rowsInView() const
{
    // Before the first layout the view's size is not known: a sheet's height of rows then.
    const QRect visible = isVisible() && !visibleRegion().isEmpty() ? visibleRegion().boundingRect() : QRect(0, 0, width(), 680);
    // With 46-point tiles, a visible part from 460 to 1139 gives (460 - 4) / 46 - 2 = 7 and (1139
    // - 4) / 46 + 2 = 26.
    const int first = (visible.top() - verticalMargin) / tileHeight() - rowsAround;
    const int last = (visible.bottom() - verticalMargin) / tileHeight() + rowsAround;
    // An empty list gives -1 as the last row, so the loops in placeTiles() do not run.
    return { std::max(0, first), std::min(int(m_rows.size()) - 1, last) };
}

// Rows need distinct server ids, because m_shown holds one tile for each id.
void KelvraRegionTileList::placeTiles()
{
    const auto [first, last] = rowsInView();
    // Tiles of regions no longer in view are freed first, so the rows now in view reuse them.
    QSet<QString> inView;
    for (int index = first; index <= last; ++index) {
        inView.insert(m_rows[index].region.server.id);
    }
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!inView.contains(it.key())) {
            it.value()->hide();
            m_free.append(it.value());
            // erase() returns the next entry; the old iterator is no longer valid after it.
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        const Row& row = m_rows[index];
        KelvraRegionTile* tile = m_shown.value(row.region.server.id);
        if (tile) {
            tile->set(row.region, m_strings, row.selected, row.enabled);
        } else if (!m_free.isEmpty()) {
            tile = m_free.takeLast();
            tile->set(row.region, m_strings, row.selected, row.enabled);
        } else {
            tile = new KelvraRegionTile(row.region, m_strings, row.selected, row.enabled, {}, this);
            // A reused tile shows another region: the press goes with the region it shows then.
            QPointer<KelvraRegionTile> pressed(tile);
            tile->setAction([this, pressed] {
                if (pressed && m_onPress) {
                    m_onPress(pressed->region());
                }
            });
        }
        m_shown.insert(row.region.server.id, tile);
        // Set for kept tiles too, as their row or the list's width may have changed. Row 2 starts
        // at 4 + 2 * 46 = 96.
        tile->setGeometry(horizontalMargin, verticalMargin + index * tileHeight(), width() - 2 * horizontalMargin, tileHeight());
        tile->show();
    }
}

// A scroll that moves the list inside its view arrives as a move, and this is where tiles follow
// it.
void KelvraRegionTileList::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeTiles();
}

void KelvraRegionTileList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

void KelvraRegionTileList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view the list scrolls in may grow or shrink without the list changing its size.
    if (parentWidget() && parentWidget() != m_view) {
        // After a change of parent the old view must not go on triggering placement.
        if (m_view) {
            m_view->removeEventFilter(this);
        }
        m_view = parentWidget();
        m_view->installEventFilter(this);
    }
    placeTiles();
}

bool KelvraRegionTileList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize) {
        placeTiles();
    }
    // The event is only observed and goes on to the view.
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvra
