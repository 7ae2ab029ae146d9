#pragma once
// The dashboard of a remote engine: a centred progress indicator while its command client
// connects, why it cannot reach the engine once the client gave up, then the status, connections, traffic and routing mode cards of the
// configuration (never the system proxy or profile card) over that client. It asks for
// the shared client's connection when it appears and when the window becomes active.

#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "Library/tunnel/CommandClient.h"
#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class DashboardCardGrid;
class EngineWindowPages;
class ExtensionEnvironments;

class RemoteDashboardView : public QWidget {
    Q_OBJECT

public:
    // `pages`: the engine window's builder, which has the server editor; null outside it.
    RemoteDashboardView(ExtensionEnvironments& environments, CommandClient* commandClient,
        DashboardCardConfiguration* configuration, EngineWindowPages* pages = nullptr, QWidget* parent = nullptr);

    DashboardCardGrid* grid() const { return m_grid; }
    bool showsProgress() const;
    bool showsFailure() const;
    // The cards of the configuration this dashboard shows, in display order.
    static QList<DashboardCard> shownCards(const QList<DashboardCard>& orderedEnabledCards);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ExtensionEnvironments& m_environments;
    QPointer<CommandClient> m_client;
    QPointer<DashboardCardConfiguration> m_configuration;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QWidget* m_failure;
    DashboardCardGrid* m_grid;
};

} // namespace kelvra
