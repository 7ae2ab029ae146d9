/*
 * Fills one card with a speed, a total and a chart for the direction fixed at construction. The
 * constructor builds the widgets, subscribes to the client's statusChanged and ends with
 * refresh(), which runs again on each later status. refresh() picks the upload or the download
 * figures and hands the client's matching history to the chart.
 */
#include "ApplicationLibrary/dashboard/TrafficCard.h"

#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/DashboardFigures.h"
#include "ApplicationLibrary/engine/TrafficLineChart.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "Library/tunnel/CommandClient.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int kTitle2Size = 17;

DashboardCard cardOf(TrafficCard::Direction direction)
{
    return direction == TrafficCard::Direction::upload ? DashboardCard::uploadTraffic : DashboardCard::downloadTraffic;
}

QLabel* text(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    // Plain text, so that no figure is ever taken for rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TrafficCard::TrafficCard(Direction direction, CommandClient* client, QWidget* parent)
    : DashboardCardView(QString(), true, new QWidget, parent), m_direction(direction), m_client(client)
{
    const DashboardCard card = cardOf(direction);
    setObjectName(QStringLiteral("dashboard.card.") + DashboardCards::rawValue(card));
    auto* layout = new QVBoxLayout(cardContent());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new DashboardCardHeader(DashboardCards::icon(card), DashboardCards::title(card)));
    m_speed = text("dashboard.traffic.speed");
    QFont speedFont = m_speed->font();
    speedFont.setPixelSize(kTitle2Size);
    speedFont.setWeight(QFont::Medium);
    m_speed->setFont(speedFont);
    m_total = text("dashboard.traffic.total");
    m_total->setFont(FormTextStyle::subheadline());
    FormTextStyle::makeSecondary(m_total);
    QColor grid = FormTextStyle::secondary(palette());
    // Scales the alpha the colour already has: 0.5 would become 0.15.
    grid.setAlphaF(grid.alphaF() * 0.3);
    m_chart = new TrafficLineChart({}, palette().color(QPalette::Text), grid, chartHeight);
    m_chart->setObjectName(QStringLiteral("dashboard.traffic.chart"));
    layout->addWidget(m_speed);
    layout->addWidget(m_total);
    layout->addWidget(m_chart);
    // The client may be null: the chart then stays empty and the labels show what DashboardFigures
    // gives for no status.
    if (client) {
        connect(client, &CommandClient::statusChanged, this, &TrafficCard::refresh);
    }
    // Comes after the widgets are made, since refresh() writes to them without checking the
    // pointers.
    refresh();
}

void TrafficCard::refresh()
{
    // m_client turns null by itself when the client is destroyed, so it is tested at each refresh.
    const std::optional<ZovavuStatusMessage> status = m_client ? m_client->status() : std::nullopt;
    const bool upload = m_direction == Direction::upload;
    m_speed->setText(upload ? DashboardFigures::uploadSpeed(status) : DashboardFigures::downloadSpeed(status));
    m_total->setText(upload ? DashboardFigures::uploadTotal(status) : DashboardFigures::downloadTotal(status));
    if (m_client) {
        m_chart->setData(upload ? m_client->uplinkHistory() : m_client->downlinkHistory());
    }
}

} // namespace kelvra
