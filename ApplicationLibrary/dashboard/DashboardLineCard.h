#pragma once
// A half-width live card of two label-and-value lines under its header, following an
// engine's command client: the status and connections cards.

#include "Library/tunnel/CommandClient.h"
#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardView.h"
#include "Library/engine/ZovavuStatusMessage.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace kelvra {

class DashboardCardLine;

class DashboardLineCard : public DashboardCardView {
    Q_OBJECT

public:
    using Figure = std::function<QString(const std::optional<ZovavuStatusMessage>&)>;
    struct Line {
        QString label; // English, looked up
        QString objectName;
        Figure value;
    };

    DashboardLineCard(DashboardCard card, CommandClient* client, QList<Line> lines, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<CommandClient> m_client;
    QList<Line> m_lines;
    QList<DashboardCardLine*> m_views;
};

} // namespace kelvra
