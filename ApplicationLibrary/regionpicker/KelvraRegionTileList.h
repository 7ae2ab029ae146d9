#pragma once
// The picker's list of regions inside its scroll view: a column as tall as every tile, that
// holds tiles only for the rows in view and a few around them, reusing them as the view
// scrolls, so a catalog of hundreds of regions opens as fast as one of a few. A tile keeps its
// region while that stays in view, whatever the list republishes.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/localization/KelvraRegionStrings.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraRegionTile;

class KelvraRegionTileList : public QWidget {
    Q_OBJECT

public:
    struct Row {
        KelvraRegionItem region;
        bool selected = false;
        bool enabled = false;
    };

    static constexpr int horizontalMargin = 12;
    static constexpr int verticalMargin = 4;
    // Rows kept beyond each edge of the view.
    static constexpr int rowsAround = 2;

    // `onPress` gets the region of the tile pressed.
    KelvraRegionTileList(KelvraRegionStrings strings, std::function<void(const KelvraRegionItem&)> onPress, QWidget* parent = nullptr);

    void setRows(QList<Row> rows);
    // One row changed: only its tile, when one shows it, is fed.
    void setRow(qsizetype index, Row row);
    qsizetype rowCount() const { return m_rows.size(); }

    // The tiles that show now, in list order; the tile of a region in view.
    QList<KelvraRegionTile*> tiles() const;
    KelvraRegionTile* tile(const QString& id) const { return m_shown.value(id); }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int tileHeight() const;
    // The rows that intersect the visible part, with rowsAround more on each side.
    std::pair<int, int> rowsInView() const;
    void placeTiles();

    KelvraRegionStrings m_strings;
    std::function<void(const KelvraRegionItem&)> m_onPress;
    QList<Row> m_rows;
    // Tiles by the id of the region they show, and the tiles free for any row.
    QHash<QString, KelvraRegionTile*> m_shown;
    QList<KelvraRegionTile*> m_free;
    QPointer<QWidget> m_view;
};

} // namespace kelvra
