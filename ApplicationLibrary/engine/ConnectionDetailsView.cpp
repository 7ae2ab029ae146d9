/*
 * Shows one connection as a form, with the summary rows on top and a metadata section below.
 * summaryRows() and metadataRows() turn the record into pairs of title and text without touching a
 * widget, and rowsOf() makes a selectable row of each pair. The constructor builds the rows from
 * the view's own copy of the record.
 */
#include "ApplicationLibrary/engine/ConnectionDetailsView.h"

#include "ApplicationLibrary/engine/ConnectionRowTexts.h"
#include "ApplicationLibrary/engine/EngineWords.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "Library/engine/ZovavuFormat.h"

#include <QLocale>
#include <QVBoxLayout>

namespace kelvra {

namespace {

QList<QWidget*> rowsOf(const QList<ConnectionDetailsView::Row>& rows)
{
    QList<QWidget*> widgets;
    for (const auto& [title, value] : rows) {
        QWidget* row = selectableValueRow(title, value);
        // The name is built from the title, so two rows with the same title would share one name.
        row->setObjectName(QStringLiteral("kelvra.connection.row.") + title);
        widgets.append(row);
    }
    return widgets;
}

} // namespace

ConnectionDetailsView::ConnectionDetailsView(Connection connection, QWidget* parent)
    : QWidget(parent)
    , m_connection(std::move(connection))
    , m_form(groupedForm())
{
    setObjectName(QStringLiteral("kelvra.connection.details"));
    setWindowTitle(EngineWords::standard(EngineWords::connection));
    // Reads m_connection, because the parameter has been moved from by now.
    for (QWidget* row : rowsOf(summaryRows(m_connection))) {
        m_form->add(row);
    }
    FormSection* metadata = headerSection(EngineWords::metadata, rowsOf(metadataRows(m_connection)));
    metadata->setObjectName(QStringLiteral("kelvra.connection.metadata"));
    m_form->add(metadata);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the form to the layout makes it a child of this view, which then deletes it.
    layout->addWidget(m_form);
}

QString ConnectionDetailsView::dateText(const QDateTime& time)
{
    // The locale's short date and its short time with the seconds: Qt has no medium style.
    const QLocale locale;
    // Records hold UTC. Date and time both come from the converted value, as the local day may
    // differ from the UTC one.
    const QDateTime local = time.toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1Char('s'))) {
        // Added only where the format has no seconds, which would otherwise appear twice: "h:mm
        // AP" becomes "h:mm:ss AP".
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    }
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
}

QList<ConnectionDetailsView::Row> ConnectionDetailsView::summaryRows(const Connection& connection)
{
    using W = EngineWords;
    QList<Row> rows;
    rows.append({ W::state, EngineWords::standard(connection.isActive() ? W::active : W::closed) });
    rows.append({ W::createdAt, dateText(connection.createdAt) });
    if (connection.closedAt) {
        rows.append({ W::closedAt, dateText(*connection.closedAt) });
    }
    // These two rows show the bytes so far, not the current rates in upload and download.
    rows.append({ W::uplink, ZovavuFormatBytes(connection.uploadTotal) });
    rows.append({ W::downlink, ZovavuFormatBytes(connection.downloadTotal) });
    return rows;
}

QList<ConnectionDetailsView::Row> ConnectionDetailsView::metadataRows(const Connection& connection)
{
    using W = EngineWords;
    QList<Row> rows;
    // Skips a row whose value is empty. The rows appended directly stay even when empty, so there
    // are at least eight; the five optional ones and the chain bring them to at most fourteen.
    const auto optional = [&rows](const QString& title, const QString& value) {
        if (!value.isEmpty()) {
            rows.append({ title, value });
        }
    };
    rows.append({ W::inbound, connection.inbound });
    rows.append({ W::inboundType, connection.inboundType });
    rows.append({ W::ipVersion, QString::number(connection.ipVersion) });
    rows.append({ W::network, connection.network.toUpper() });
    rows.append({ W::source, connection.source });
    rows.append({ W::destination, connection.destination });
    optional(W::domain, connection.domain);
    optional(W::protocol, connection.protocolName);
    optional(W::user, connection.user);
    optional(W::fromOutbound, connection.fromOutbound);
    optional(W::matchRule, connection.rule);
    rows.append({ W::outbound, connection.outbound });
    rows.append({ W::outboundType, connection.outboundType });
    // A chain of one entry or none gets no row.
    if (connection.chain.size() >= 2) {
        rows.append({ W::chain, ConnectionRowTexts::reversedChain(connection.chain) });
    }
    return rows;
}

} // namespace kelvra
