#pragma once
// The visible-status refresh of the home: while the home shows and nothing covers it, the
// regions are reloaded every visibleRefreshInterval, as long as the hosting window is on
// screen and no load, measurement or preparation of the region manager runs. The loop starts
// anew whenever its permission changes. Main thread.

#include "ApplicationLibrary/home/KelvraHomeLimits.h"
#include "ApplicationLibrary/home/KelvraHostWindowReference.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

namespace kelvra {

class KelvraRegionManager;

class KelvraHomeStatusRefresh : public QObject {
    Q_OBJECT

public:
    KelvraHomeStatusRefresh(KelvraRegionManager& regions, const KelvraHomeLimits& limits, QObject* parent = nullptr);
    ~KelvraHomeStatusRefresh() override;

    // The window the loop watches; while the window held is hidden the loop only waits.
    KelvraHostWindowReference& hostWindow() { return m_hostWindow; }

    // The home shows (start) or left its window (stop): a running loop ends either way.
    void start();
    void stop();
    // Whether the loop may run (the home is ready and uncovered); a change restarts it.
    void setAllowed(bool allowed);

private:
    void restart();
    QCoro::Task<void> visibleStatusRefreshLoop(CancellationToken token);
    bool regionsIdle() const;

    KelvraRegionManager& m_regions;
    const KelvraHomeLimits& m_limits;
    KelvraHostWindowReference m_hostWindow;
    bool m_started = false;
    bool m_allowed = false;
    // Cancelled whenever the loop starts anew or stops.
    CancellationToken m_token;
};

} // namespace kelvra
