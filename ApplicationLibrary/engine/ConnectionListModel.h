#pragma once
// The connections page's list as a Qt item model, one row per connection keyed by its id.
// A new list is applied as the changes it makes (rows removed, moved, inserted, changed),
// never as a reset, so the view keeps its scroll position, current row and selection while
// reports stream in.

#include "ApplicationLibrary/engine/Connection.h"

#include <QAbstractListModel>
#include <QList>

namespace kelvra {

class ConnectionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ConnectionRole = Qt::UserRole + 1, IdRole };

    explicit ConnectionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<Connection>& connections() const { return m_rows; }
    const Connection& at(int row) const { return m_rows.at(row); }
    // The row of the connection with `id`, or -1.
    int rowOf(const QString& id) const;
    void setConnections(const QList<Connection>& connections);

private:
    void removeMissing(const QList<Connection>& connections);
    void reorderKept(const QList<Connection>& connections);
    void insertNew(const QList<Connection>& connections);
    void updateChanged(const QList<Connection>& connections);
    void reindex();

    QList<Connection> m_rows;
    QHash<QString, int> m_index;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::Connection)
