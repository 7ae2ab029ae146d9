/*
 * Builds one view for each line description and refills the values whenever the client reports a
 * new status or the language changes. Each description carries the function that turns the status
 * into its text, so refresh needs no knowledge of what a line shows.
 */
#include "ApplicationLibrary/dashboard/DashboardLineCard.h"

#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/DashboardCardLine.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/CommandClient.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kelvra {

DashboardLineCard::DashboardLineCard(DashboardCard card, CommandClient* client, QList<Line> lines, QWidget* parent)
    : DashboardCardView(QString(), true, new QWidget, parent), m_client(client), m_lines(std::move(lines))
{
    setObjectName(QStringLiteral("dashboard.card.") + DashboardCards::rawValue(card));
    auto* layout = new QVBoxLayout(cardContent());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new DashboardCardHeader(DashboardCards::icon(card), DashboardCards::title(card)));
    for (const Line& line : m_lines) {
        auto* view = new DashboardCardLine(DashboardWords::standard(line.label), {});
        view->setObjectName(line.objectName);
        layout->addWidget(view);
        // Appended in the order of m_lines, so that refresh can pair view and description by
        // index.
        m_views.append(view);
    }
    if (client) {
        connect(client, &CommandClient::statusChanged, this, &DashboardLineCard::refresh);
    }
    // Fills the lines at once; otherwise they would stay blank until the first status signal.
    refresh();
}

void DashboardLineCard::changeEvent(QEvent* event)
{
    DashboardCardView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void DashboardLineCard::refresh()
{
    // With no client, or one destroyed since, the figures receive an empty status and decide
    // themselves what to show.
    const std::optional<ZovavuStatusMessage> status = m_client ? m_client->status() : std::nullopt;
    for (qsizetype i = 0; i < m_lines.size() && i < m_views.size(); ++i) {
        m_views[i]->setValue(m_lines[i].value(status));
    }
}

} // namespace kelvra
