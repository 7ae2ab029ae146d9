#pragma once
// One outbound group on the groups page: a header row (tag, type, member count, the
// expand button and the URL-test bolt) over either a grid of member cards (expanded, one
// column per 180 pixels of the section's width) or the delay bar (collapsed, one square per
// 20 pixels). Both follow the section's width on every resize. Tapping a card selects that
// member unless the group is not selectable or the member is already selected.

#include "Library/tunnel/OutboundGroup.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QToolButton;

namespace kelvra {

class GroupDelayBar;
class GroupItemView;
class GroupListViewModel;

class GroupView : public QWidget {
    Q_OBJECT

public:
    static constexpr double initialWidth = 300;

    GroupView(GroupListViewModel& model, const QString& tag, QWidget* parent = nullptr);

    const QString& tag() const { return m_tag; }
    // Shows the model's group with this tag now; nothing when it is gone.
    void refresh();
    // The width the layouts follow: the section's width less its margins.
    double geometryWidth() const { return m_geometryWidth; }
    int columnCount() const;
    GroupDelayBar* delayBar() const { return m_bar; }
    // The card of the member `itemTag`, or null.
    GroupItemView* card(const QString& itemTag) const;
    // What a tap on a card does.
    void tapCard(const QString& itemTag);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    void rebuildGrid(const OutboundGroup& group);
    void layoutGrid();
    int margin() const;

    GroupListViewModel& m_model;
    QString m_tag;
    double m_geometryWidth = initialWidth;
    QLabel* m_title = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_expand = nullptr;
    QToolButton* m_urlTest = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<GroupItemView*> m_cells;
    QHash<QString, GroupItemView*> m_cards;
    QStringList m_cardTags;
    int m_gridColumns = 0;
    GroupDelayBar* m_bar = nullptr;
};

} // namespace kelvra
