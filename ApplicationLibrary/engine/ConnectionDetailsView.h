#pragma once
// The page a row of the connections page opens: every fact of one connection as read-only,
// selectable rows of a grouped form (state, times and totals, then its routing metadata),
// titled "Connection". It shows the record it was given and changes nothing.

#include "ApplicationLibrary/engine/Connection.h"

#include <QWidget>

namespace kelvra {

class GroupedForm;

class ConnectionDetailsView : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionDetailsView(Connection connection, QWidget* parent = nullptr);

    const Connection& connection() const { return m_connection; }

    // The rows as (English title, value), section by section: the untitled section first,
    // then "Metadata". Rows without a value to show are left out.
    using Row = std::pair<QString, QString>;
    static QList<Row> summaryRows(const Connection& connection);
    static QList<Row> metadataRows(const Connection& connection);
    // "Created At" and "Closed At": the locale's medium date and time, local time zone.
    static QString dateText(const QDateTime& time);

private:
    Connection m_connection;
    GroupedForm* m_form;
};

} // namespace kelvra
