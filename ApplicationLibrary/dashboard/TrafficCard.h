#pragma once
// A half-width traffic card: the current speed, the total and a chart of the recent speeds
// in one direction, from an engine's command client.

#include "Library/tunnel/CommandClient.h"
#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardView.h"

#include <QPointer>

class QLabel;

namespace kelvra {

class TrafficLineChart;

class TrafficCard : public DashboardCardView {
    Q_OBJECT

public:
    enum class Direction { upload, download };
    Q_ENUM(Direction)

    TrafficCard(Direction direction, CommandClient* client, QWidget* parent = nullptr);

    QLabel* speedLabel() const { return m_speed; }
    QLabel* totalLabel() const { return m_total; }
    TrafficLineChart* chart() const { return m_chart; }

    static constexpr int chartHeight = 60;

private:
    void refresh();

    Direction m_direction;
    QPointer<CommandClient> m_client;
    QLabel* m_speed = nullptr;
    QLabel* m_total = nullptr;
    TrafficLineChart* m_chart = nullptr;
};

} // namespace kelvra
