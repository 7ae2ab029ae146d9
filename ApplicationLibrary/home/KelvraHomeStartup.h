#pragma once
// The home's start-up behind the splash: it is complete once the session is restored and the
// regions have settled (no load, measurement or preparation running, and a profile ready or
// its error known), or once the session is restored after the wait for the regions timed out.
// Completion holds for the rest of the process: a home made later starts complete. It
// follows the account store and the region manager itself. Main thread.

#include "ApplicationLibrary/home/KelvraHomeStartupPhase.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace kelvra {

class KelvraAccountStore;
class KelvraRegionManager;

class KelvraHomeStartup : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraHomeStartupPhase phase READ phase NOTIFY phaseChanged)

public:
    // Starts complete when a home of this process completed its start-up; else completes at
    // once when the stores have already settled.
    KelvraHomeStartup(const KelvraAccountStore& account, const KelvraRegionManager& regions, QObject* parent = nullptr);

    KelvraHomeStartupPhase phase() const { return m_phase; }
    // The session is restored and the regions have settled or the wait timed out (what
    // completes a waiting start-up).
    bool settled() const;
    // The session is restored and the start-up complete.
    bool homeReady() const;
    bool completed() const { return m_phase == KelvraHomeStartupPhase::completed; }

    // Waits `timeout`, then stops waiting for the regions and writes "Bootstrap timeout". A
    // cancelled `token` ends the wait early the same way.
    QCoro::Task<void> waitForTimeout(std::chrono::milliseconds timeout, CancellationToken token);
    // Declares the start-up complete, for this home and the rest of the process; the journal
    // says so once per home.
    void markCompleted();

Q_SIGNALS:
    void phaseChanged();

private:
    void update();
    void setPhase(KelvraHomeStartupPhase phase);

    const KelvraAccountStore& m_account;
    const KelvraRegionManager& m_regions;
    KelvraHomeStartupPhase m_phase;
};

} // namespace kelvra
