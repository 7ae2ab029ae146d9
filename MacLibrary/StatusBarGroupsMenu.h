#pragma once
// The tray menu's "Group" submenu: a URL test of every group, "Close All Connections", and
// a submenu per selectable group with its own URL test and its outbounds, the selected one
// checked, each with its delay and a coloured delay mark. It shows while the tunnel is
// active and there are groups to choose in. A group list with the same groups and outbounds
// in the same order updates the existing rows (the menu may be open); any other rebuilds.

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QAction;
class QMenu;

namespace kelvra {

class StatusBarViewModel;
struct ZovavuOutboundGroup;

class StatusBarGroupsMenu : public QObject {
    Q_OBJECT

public:
    // Adds the hidden "Group" submenu to `menu`.
    StatusBarGroupsMenu(StatusBarViewModel& model, QMenu* menu);

    // The delay mark of an outbound: none for 0, green below 800 ms, yellow below 1500,
    // orange from there on.
    static std::optional<QColor> delayColor(qint32 delayMilliseconds);

    QAction* item() const { return m_groupsItem; }

private:
    void applyGroups();
    void applyAvailability();
    void rebuild(const QList<ZovavuOutboundGroup>& groups);
    bool updateInPlace(const QList<ZovavuOutboundGroup>& groups);
    void layOutOutboundTitles(const ZovavuOutboundGroup& group);
    void refreshURLTestStates();

    StatusBarViewModel& m_model;
    QPointer<QAction> m_groupsItem;
    QPointer<QAction> m_urlTestAllItem;
    QHash<QString, QPointer<QAction>> m_urlTestGroupItems;
    QHash<QString, QPointer<QAction>> m_groupMenuItems;
    QHash<QString, QHash<QString, QPointer<QAction>>> m_groupOutboundItems;
    QStringList m_groupOrder;
    QHash<QString, QStringList> m_outboundOrderByGroup;
};

} // namespace kelvra
