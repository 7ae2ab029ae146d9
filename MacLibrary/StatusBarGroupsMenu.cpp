/*
 * Keeps the group submenu in step with the view model. When groupsChanged arrives, the tags and
 * their order are compared with those of the last build, and the rows are then either updated in
 * place or rebuilt. Availability and URL test signals touch just visibility and test states. Rows
 * are found again by tag through hashes of guarded pointers, which a rebuild empties and refills.
 * Clicks go back to the model as tags, and the checks and delays follow with the next
 * groupsChanged.
 */
#include "MacLibrary/StatusBarGroupsMenu.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "MacLibrary/StatusBarMenuTitle.h"
#include "MacLibrary/StatusBarPainter.h"
#include "MacLibrary/StatusBarURLTestView.h"
#include "MacLibrary/StatusBarViewModel.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>
#include <QPainter>
#include <QVariantMap>

namespace kelvra {
namespace {

QIcon delayMark(const QColor& color)
{
    QImage image = StatusBarPainter::transparentImage({ 12, 12 });
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    // The painter has to release the image before it is converted to a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// The menu becomes the parent and deletes this object, so the creator need not keep a pointer. The
// model is held by reference and must outlive it.
StatusBarGroupsMenu::StatusBarGroupsMenu(StatusBarViewModel& model, QMenu* menu, StatusBarMenuKind kind)
    : QObject(menu), m_model(model), m_kind(kind)
{
    auto* groups = new QMenu(KelvraBundleWords::standard("Group"), menu);
    groups->setObjectName(QStringLiteral("kelvra.tray.groups"));
    m_groupsItem = menu->addMenu(groups);
    m_groupsItem->setObjectName(QStringLiteral("kelvra.tray.groupsItem"));
    m_groupsItem->setVisible(false);
    connect(&m_model, &StatusBarViewModel::groupsChanged, this, &StatusBarGroupsMenu::applyGroups);
    connect(&m_model, &StatusBarViewModel::availabilityChanged, this, &StatusBarGroupsMenu::applyAvailability);
    connect(&m_model, &StatusBarViewModel::urlTestsChanged, this, &StatusBarGroupsMenu::refreshURLTestStates);
}

void StatusBarGroupsMenu::applyAvailability()
{
    if (m_groupsItem) {
        m_groupsItem->setVisible(showsGroups());
    }
    refreshURLTestStates();
}

// m_urlTestAllItem stands for "rebuild() has run": until then the submenu has no rows, even if the
// model already has groups.
bool StatusBarGroupsMenu::showsGroups() const
{
    // An active tunnel whose engine has not sent a group to choose in yet has nothing to
    // show in the submenu: the item waits for the groups.
    return m_model.active() && !m_model.selectableGroups().isEmpty() && m_urlTestAllItem;
}

void StatusBarGroupsMenu::applyGroups()
{
    // Both are null once the menu that owned them has been destroyed.
    if (!m_groupsItem || !m_groupsItem->menu()) {
        return;
    }
    const QList<ZovavuOutboundGroup> selectable = m_model.selectableGroups();
    if (selectable.isEmpty()) {
        // The rows and the recorded order stay as they are, so the same groups coming back can be
        // updated in place.
        m_groupsItem->setVisible(false);
        refreshURLTestStates();
        return;
    }
    QStringList order;
    QHash<QString, QStringList> outbounds;
    for (const ZovavuOutboundGroup& group : selectable) {
        order.append(group.tag);
        QStringList tags;
        for (const ZovavuOutboundGroupItem& item : group.items) {
            tags.append(item.tag);
        }
        outbounds.insert(group.tag, tags);
    }
    // A new delay or selection leaves both records equal; outbounds a, b arriving as b, a do not
    // match and cause a rebuild. updateInPlace() has to come last because it already writes to the
    // rows.
    if (order == m_groupOrder && outbounds == m_outboundOrderByGroup && m_urlTestAllItem && !m_groupMenuItems.isEmpty()
        && updateInPlace(selectable)) {
        // Needed after an update in place too: an empty list may have hidden the item in the
        // meantime.
        applyAvailability();
        return;
    }
    rebuild(selectable);
    m_groupOrder = order;
    m_outboundOrderByGroup = outbounds;
    applyAvailability();
}

void StatusBarGroupsMenu::rebuild(const QList<ZovavuOutboundGroup>& groups)
{
    QMenu* submenu = m_groupsItem->menu();
    // The old group submenus are children of this one and go with clear().
    for (QAction* action : submenu->actions()) {
        if (QMenu* child = action->menu()) {
            // Deletion waits for the event loop, so a submenu is not destroyed while one of its
            // own signals is still being delivered.
            child->deleteLater();
        }
    }
    submenu->clear();
    // The hashes are emptied along with the menu; otherwise tags of groups that are gone would
    // still be visited by refreshURLTestStates().
    m_urlTestGroupItems.clear();
    m_groupMenuItems.clear();
    m_groupOutboundItems.clear();

    m_urlTestAllItem = addURLTestItem(submenu, QStringLiteral("kelvra.tray.urlTestAll"), [model = &m_model] { model->urlTestAllGroups(); });
    QAction* closeAll = submenu->addAction(KelvraBundleWords::standard("Close All Connections"));
    closeAll->setObjectName(QStringLiteral("kelvra.tray.closeAll"));
    connect(closeAll, &QAction::triggered, &m_model, &StatusBarViewModel::closeAllConnections);
    submenu->addSeparator();

    for (const ZovavuOutboundGroup& group : groups) {
        auto* groupMenu = new QMenu(StatusBarMenuTitle::from(group.tag), submenu);
        // Copied for the lambdas below, since `group` belongs to the caller's list and is gone by
        // the time of a click.
        const QString tag = group.tag;
        QAction* urlTest = addURLTestItem(groupMenu, QStringLiteral("kelvra.tray.urlTest"), [model = &m_model, tag] { model->urlTestGroup(tag); });
        m_urlTestGroupItems.insert(tag, urlTest);
        groupMenu->addSeparator();
        QHash<QString, QPointer<QAction>> items;
        for (const ZovavuOutboundGroupItem& outbound : group.items) {
            // Created without a title; layOutOutboundTitles() fills in text, check and mark.
            QAction* item = groupMenu->addAction(QString());
            item->setCheckable(true);
            item->setData(QVariantMap { { QStringLiteral("groupTag"), tag }, { QStringLiteral("outboundTag"), outbound.tag } });
            const QString outboundTag = outbound.tag;
            connect(item, &QAction::triggered, &m_model, [model = &m_model, tag, outboundTag] { model->selectOutbound(tag, outboundTag); });
            items.insert(outbound.tag, item);
        }
        // Must come before layOutOutboundTitles(), which looks the rows up in this hash and would
        // find none.
        m_groupOutboundItems.insert(tag, items);
        layOutOutboundTitles(group);
        QAction* groupItem = submenu->addMenu(groupMenu);
        m_groupMenuItems.insert(tag, groupItem);
    }
}

// Works in two passes: the first only checks that a live row exists for each outbound, the second
// writes. A false result therefore leaves the menu untouched and applyGroups() can rebuild it.
bool StatusBarGroupsMenu::updateInPlace(const QList<ZovavuOutboundGroup>& groups)
{
    for (const ZovavuOutboundGroup& group : groups) {
        const auto recorded = m_groupOutboundItems.constFind(group.tag);
        if (recorded == m_groupOutboundItems.constEnd()) {
            return false;
        }
        for (const ZovavuOutboundGroupItem& outbound : group.items) {
            if (!recorded->value(outbound.tag)) {
                return false;
            }
        }
    }
    for (const ZovavuOutboundGroup& group : groups) {
        layOutOutboundTitles(group);
    }
    return true;
}

std::optional<QColor> StatusBarGroupsMenu::delayColor(qint32 delay)
{
    // Negative delays get no mark either, in line with the delay text, which is also left blank
    // below 1.
    if (delay < 1) {
        return std::nullopt;
    }
    if (delay < 800) {
        return QColor(0x34, 0xc7, 0x59);
    }
    if (delay < 1500) {
        return QColor(0xff, 0xcc, 0x00);
    }
    return QColor(0xff, 0x95, 0x00);
}

void StatusBarGroupsMenu::layOutOutboundTitles(const ZovavuOutboundGroup& group)
{
    const QHash<QString, QPointer<QAction>> items = m_groupOutboundItems.value(group.tag);
    for (const ZovavuOutboundGroupItem& outbound : group.items) {
        QAction* item = items.value(outbound.tag);
        if (!item) {
            continue;
        }
        // A click toggles a checkable row by itself, so this puts the check back on the group's
        // selected outbound. setChecked() does not emit triggered, so no selection is sent to the
        // model.
        item->setChecked(group.selected == outbound.tag);
        // The tab puts the delay into the menu's second column, right-aligned by the menu.
        const QString delay = outbound.urlTestDelay >= 1 ? QString::number(outbound.urlTestDelay) + QStringLiteral("ms") : QString();
        // Tag "a&b" with delay 120 becomes "a&&b", a tab and "120ms". Without a delay the tab
        // stays with nothing after it.
        item->setText(StatusBarMenuTitle::from(outbound.tag) + QLatin1Char('\t') + delay);
        const std::optional<QColor> color = delayColor(outbound.urlTestDelay);
        item->setIcon(color ? delayMark(*color) : QIcon());
    }
}

// The kind decides who holds `run`: in the popup the row widget, in the exported menu the signal
// connection. Both return an action, so callers and setURLTestState() can treat them alike.
QAction* StatusBarGroupsMenu::addURLTestItem(QMenu* menu, const QString& name, std::function<void()> run)
{
    QAction* item = nullptr;
    if (m_kind == StatusBarMenuKind::popup) {
        auto* row = new StatusBarURLTestView(KelvraBundleWords::standard("URLTest"), std::move(run));
        row->setObjectName(name + QStringLiteral(".row"));
        auto* widgetItem = new QWidgetAction(menu);
        // The action takes ownership of the row.
        widgetItem->setDefaultWidget(row);
        menu->addAction(widgetItem);
        item = widgetItem;
    } else {
        item = menu->addAction(KelvraBundleWords::standard("URLTest"));
        connect(item, &QAction::triggered, &m_model, std::move(run));
    }
    item->setObjectName(name);
    return item;
}

void StatusBarGroupsMenu::setURLTestState(QAction* item, bool enabled, bool loading)
{
    if (auto* widgetItem = qobject_cast<QWidgetAction*>(item)) {
        // The row shows the test running itself, with its spinner.
        if (auto* row = qobject_cast<StatusBarURLTestView*>(widgetItem->defaultWidget())) {
            row->setState(enabled, loading);
        }
        // The widget action's own enabled state and text are left alone; the row shows both
        // states.
        return;
    }
    const QString idle = KelvraBundleWords::standard("URLTest");
    item->setEnabled(enabled);
    item->setText(loading ? idle + QStringLiteral(" …") : idle);
}

void StatusBarGroupsMenu::refreshURLTestStates()
{
    const bool hasGroups = !m_model.selectableGroups().isEmpty();
    const bool isActive = m_model.active();
    const bool testingAll = m_model.isURLTestingAll();
    const QSet<QString> testing = m_model.urlTestingGroups();
    if (m_urlTestAllItem) {
        // Testing everything needs all groups idle, while a single group is held back just by its
        // own test or by a test of all. With only group a under test, this item and a are disabled
        // and b can still be started.
        setURLTestState(m_urlTestAllItem, hasGroups && isActive && testing.isEmpty() && !testingAll, testingAll);
        m_urlTestAllItem->setVisible(hasGroups && isActive);
    }
    for (auto it = m_urlTestGroupItems.cbegin(); it != m_urlTestGroupItems.cend(); ++it) {
        if (it.value()) {
            const bool loading = testing.contains(it.key());
            setURLTestState(it.value(), isActive && !loading && !testingAll, loading);
        }
    }
}

} // namespace kelvra
