/*
 * Holds the connections as list rows and turns each incoming list into row changes for the
 * attached view. setConnections() runs four passes that depend on their order: rows gone from the
 * new list are dropped, the rest are put in its order, new ones are inserted, and changed ones are
 * rewritten in place. m_index maps an id to its row and is rebuilt after passes that move rows.
 * Ids are taken to be unique within a list.
 */
#include "ApplicationLibrary/engine/ConnectionListModel.h"

#include "ApplicationLibrary/engine/ConnectionRowTexts.h"

#include <QSet>
#include <QStringList>

#include <utility>

namespace kelvra {

ConnectionListModel::ConnectionListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// A list has no child rows, so a valid parent gives 0.
int ConnectionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ConnectionListModel::data(const QModelIndex& index, int role) const
{
    // Refuses an index that is invalid, out of range or from another model, so at() below stays
    // within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Connection& connection = m_rows.at(index.row());
    switch (role) {
    case ConnectionRole: return QVariant::fromValue(connection);
    case IdRole: return connection.id;
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole: return ConnectionRowTexts::headlineOf(connection);
    default: return {};
    }
}

int ConnectionListModel::rowOf(const QString& id) const { return m_index.value(id, -1); }

void ConnectionListModel::setConnections(const QList<Connection>& connections)
{
    removeMissing(connections);
    reorderKept(connections);
    insertNew(connections);
    updateChanged(connections);
}

void ConnectionListModel::reindex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        m_index.insert(m_rows[row].id, row);
    }
}

void ConnectionListModel::removeMissing(const QList<Connection>& connections)
{
    QSet<QString> wanted;
    wanted.reserve(connections.size());
    for (const Connection& connection : connections) {
        wanted.insert(connection.id);
    }
    // From the end, one run of neighbouring rows at a time.
    int row = int(m_rows.size()) - 1;
    bool removed = false;
    // With rows A B C D and only A and D wanted, D is passed, then C and B go as one removal of
    // rows 1 to 2. Going backwards keeps the rows still to be checked at their old numbers.
    while (row >= 0) {
        if (wanted.contains(m_rows[row].id)) {
            --row;
            continue;
        }
        const int last = row;
        while (row > 0 && !wanted.contains(m_rows[row - 1].id)) {
            --row;
        }
        beginRemoveRows({}, row, last);
        m_rows.remove(row, last - row + 1);
        endRemoveRows();
        removed = true;
        --row;
    }
    if (removed) {
        reindex();
    }
}

void ConnectionListModel::reorderKept(const QList<Connection>& connections)
{
    // The kept rows in the order of the new list.
    QList<Connection> kept;
    kept.reserve(m_rows.size());
    for (const Connection& connection : connections) {
        if (m_index.contains(connection.id)) {
            kept.append(m_rows[m_index.value(connection.id)]);
        }
    }
    // removeMissing() has left only ids of the new list, so kept is as long as m_rows. The same
    // order means no layout signals.
    bool same = true;
    for (int row = 0; row < kept.size() && same; ++row) {
        same = kept[row].id == m_rows[row].id;
    }
    if (same) {
        return;
    }
    // A new order of the same rows: the persistent indexes (current row, selection) follow
    // their connections.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // An old index knows only its row number, so the ids are noted by row before m_rows is
    // replaced.
    QStringList oldIds;
    oldIds.reserve(m_rows.size());
    for (const Connection& connection : std::as_const(m_rows)) {
        oldIds.append(connection.id);
    }
    m_rows = kept;
    reindex();
    for (const QModelIndex& index : before) {
        after.append(createIndex(m_index.value(oldIds.at(index.row())), index.column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ConnectionListModel::insertNew(const QList<Connection>& connections)
{
    if (m_rows.size() == connections.size()) {
        return;
    }
    // The kept rows are in the new list's order, so each run of new connections goes in
    // before the kept row that follows it.
    int row = 0;
    int position = 0;
    // With rows A C and the new list A B C D, B is inserted as row 1, C is matched at row 2 and D
    // is appended as row 3.
    while (position < connections.size()) {
        if (row < m_rows.size() && connections[position].id == m_rows[row].id) {
            ++row;
            ++position;
            continue;
        }
        int end = position;
        while (end < connections.size() && (row >= m_rows.size() || connections[end].id != m_rows[row].id)) {
            ++end;
        }
        beginInsertRows({}, row, row + (end - position) - 1);
        // Empty records make room, and the copy fills them before endInsertRows() tells the view.
        m_rows.insert(row, end - position, Connection());
        std::copy(connections.begin() + position, connections.begin() + end, m_rows.begin() + row);
        endInsertRows();
        row += end - position;
        position = end;
    }
    reindex();
}

void ConnectionListModel::updateChanged(const QList<Connection>& connections)
{
    // Rows now line up with the new list; a run of changed rows is one change.
    int first = -1;
    // The extra turn at row == size closes a run that reaches the end: of three rows with 1 and 2
    // changed, one dataChanged for 1 to 2 is sent at row 3.
    for (int row = 0; row <= m_rows.size(); ++row) {
        const bool changed = row < m_rows.size() && !(m_rows[row] == connections[row]);
        if (changed) {
            m_rows[row] = connections[row];
            if (first < 0) {
                first = row;
            }
        } else if (first >= 0) {
            Q_EMIT dataChanged(index(first), index(row - 1));
            first = -1;
        }
    }
}

} // namespace kelvra
