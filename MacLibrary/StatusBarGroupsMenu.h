#pragma once
// The tray menu's "Group" submenu: a URL test of every group, "Close All Connections", and
// a submenu per selectable group with its own URL test and its outbounds, the selected one
// checked, each with its delay and a coloured delay mark. It shows while the tunnel is
// active and the engine has sent groups to choose in: never as an empty submenu. A group list with the same groups and outbounds
// in the same order updates the existing rows (the menu may be open); any other rebuilds.
// In the exported menu a URL test is an action; in the popup it is a row that stays open and
// shows a spinner while its test runs (StatusBarMenuKind.h).

#include "MacLibrary/StatusBarMenuKind.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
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
    StatusBarGroupsMenu(StatusBarViewModel& model, QMenu* menu, StatusBarMenuKind kind);

    // The delay mark of an outbound: none for 0, green below 800 ms, yellow below 1500,
    // orange from there on.
    static std::optional<QColor> delayColor(qint32 delayMilliseconds);

    QAction* item() const { return m_groupsItem; }

private:
    void applyGroups();
    void applyAvailability();
    bool showsGroups() const;
    void rebuild(const QList<ZovavuOutboundGroup>& groups);
    bool updateInPlace(const QList<ZovavuOutboundGroup>& groups);
    void layOutOutboundTitles(const ZovavuOutboundGroup& group);
    void refreshURLTestStates();
    // A "URLTest" item of `menu` that runs `run`, named `name`.
    QAction* addURLTestItem(QMenu* menu, const QString& name, std::function<void()> run);
    // Shows an item of addURLTestItem enabled or not, and running or not.
    static void setURLTestState(QAction* item, bool enabled, bool loading);

    StatusBarViewModel& m_model;
    StatusBarMenuKind m_kind;
    QPointer<QAction> m_groupsItem;
    QPointer<QAction> m_urlTestAllItem;
    QHash<QString, QPointer<QAction>> m_urlTestGroupItems;
    QHash<QString, QPointer<QAction>> m_groupMenuItems;
    QHash<QString, QHash<QString, QPointer<QAction>>> m_groupOutboundItems;
    QStringList m_groupOrder;
    QHash<QString, QStringList> m_outboundOrderByGroup;
};

} // namespace kelvra
