#pragma once
// The memory report list's state beyond the reports: the engine's three memory-limit
// settings, their writes and the restart that applies them, the toolbar the page shows and
// the on-the-spot memory report. Settings writes run one after another in the order of the
// changes, each writing the value shown when its turn comes; a restart follows only while
// the tunnel is connecting, connected or reasserting.

#include "ApplicationLibrary/tools/ReportListViewModel.h"
#include "Library/core/AsyncMutex.h"

#include <QList>

namespace kelvra {

class TunnelControl;

class OOMReportListViewModel : public ReportListViewModel {
    Q_OBJECT
    Q_PROPERTY(bool oomKillerEnabled READ oomKillerEnabled WRITE setOomKillerEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int oomMemoryLimitMB READ oomMemoryLimitMB WRITE setOomMemoryLimitMB NOTIFY settingsChanged)
    Q_PROPERTY(bool oomKillerKillConnections READ oomKillerKillConnections WRITE setOomKillerKillConnections NOTIFY settingsChanged)

public:
    enum class Toolbar {
        none,          // no profile, no reports
        deleteAllOnly, // no profile, reports
        fetchMenu,     // a profile: "Fetch Memory Report", and "Delete All" with reports
    };
    Q_ENUM(Toolbar)

    // The memory limits offered, in megabytes.
    static const QList<int>& memoryLimitChoices();
    static constexpr int fallbackMemoryLimitMB = 50;
    // A choice's label: the engine's text for that many megabytes.
    static QString memoryLimitLabel(int megabytes);

    OOMReportListViewModel(ExtensionEnvironments& environments, TunnelControl& tunnel, QObject* parent = nullptr);

    bool oomKillerEnabled() const { return m_enabled; }
    int oomMemoryLimitMB() const { return m_limitMB; }
    bool oomKillerKillConnections() const { return m_killConnections; }
    // A user's change: shown at once, then written and applied.
    void setOomKillerEnabled(bool enabled);
    void setOomMemoryLimitMB(int megabytes);
    void setOomKillerKillConnections(bool kill);

    Toolbar toolbar() const;

    // Reload, then the three settings (a stored limit outside the choices shows and stores
    // 50, restarting nothing), then the page shows.
    QCoro::Task<void> appear() override;
    // Asks the running engine for a memory report: "Service not started" unless the tunnel
    // is connected or reasserting; a failed request says nothing, and the list is read again
    // a second later.
    QCoro::Task<void> fetchMemoryReport();

    // The writes still to run (for tests).
    qsizetype pendingWrites() const { return m_writes.waiting() + (m_writes.isLocked() ? 1 : 0); }

Q_SIGNALS:
    void settingsChanged();

private:
    enum class Setting { enabled, limit, killConnections };

    QCoro::Task<void> writeSetting(Setting setting);
    QCoro::Task<void> restartService();

    QPointer<TunnelControl> m_tunnel;
    bool m_enabled = false;
    int m_limitMB = fallbackMemoryLimitMB;
    bool m_killConnections = false;
    AsyncMutex m_writes;
};

} // namespace kelvra
