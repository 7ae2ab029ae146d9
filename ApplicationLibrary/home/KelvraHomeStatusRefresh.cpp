/*
 * Runs a polling loop that refreshes the regions while it is both started and allowed. Changes of
 * either go through a cancellation token: restart() cancels the current loop's token and may
 * launch a new loop with a fresh one.
 */
#include "ApplicationLibrary/home/KelvraHomeStatusRefresh.h"

#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {

KelvraHomeStatusRefresh::KelvraHomeStatusRefresh(KelvraRegionManager& regions, const KelvraHomeLimits& limits, QObject* parent)
    : QObject(parent)
    , m_regions(regions)
    , m_limits(limits)
{
}

KelvraHomeStatusRefresh::~KelvraHomeStatusRefresh() { m_token.cancel(); }

void KelvraHomeStatusRefresh::start()
{
    m_started = true;
    restart();
}

void KelvraHomeStatusRefresh::stop()
{
    m_started = false;
    m_token.cancel();
}

void KelvraHomeStatusRefresh::setAllowed(bool allowed)
{
    if (m_allowed != allowed) {
        m_allowed = allowed;
        restart();
    }
}

void KelvraHomeStatusRefresh::restart()
{
    m_token.cancel();
    m_token = CancellationToken();
    if (m_started && m_allowed) {
        // The loop takes its token by value, so replacing m_token later does not hand an old loop
        // the new, uncancelled token.
        visibleStatusRefreshLoop(m_token);
    }
}

bool KelvraHomeStatusRefresh::regionsIdle() const
{
    return !m_regions.isLoading() && !m_regions.isMeasuring() && !m_regions.isPreparingProfile();
}

QCoro::Task<void> KelvraHomeStatusRefresh::visibleStatusRefreshLoop(CancellationToken token)
{
    QPointer<KelvraHomeStatusRefresh> self(this);
    // The region manager is watched as well; the null test below must come before regionsIdle(),
    // which uses the plain reference.
    QPointer<KelvraRegionManager> regions(&m_regions);
    try {
        for (;;) {
            while (m_hostWindow.isVisible() == false) {
                co_await sleepFor(m_limits.hiddenWindowPoll, token);
                // Each wait may outlive this object, so self is tested before members are used
                // again.
                if (!self) {
                    co_return;
                }
            }
            if (regions && regionsIdle()) {
                co_await regions->refreshVisibleStatus();
                if (!self) {
                    co_return;
                }
            }
            co_await sleepFor(m_limits.visibleRefreshInterval, token);
            if (!self || token.isCancelled()) {
                co_return;
            }
        }
    } catch (const CancelledError&) {
        // A newer loop or the view's departure ended this one.
    }
}

} // namespace kelvra
