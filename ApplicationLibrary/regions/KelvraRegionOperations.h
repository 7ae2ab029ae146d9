#pragma once
// The region manager's bookkeeping of its operations: the operation generation every long
// operation captures and re-checks after each suspension (a newer load, pick or reset raises
// it), the count of the user's picks, and the task slots of the region load and of the
// visible-status refresh. Main thread.

#include "ApplicationLibrary/regions/KelvraRegionTaskSlot.h"
#include "Library/core/CancellationToken.h"

#include <QtGlobal>

namespace kelvra {

class KelvraRegionOperations {
public:
    qint64 generation() const { return m_generation; }
    // Begins an operation newer than every running one; returns its generation.
    qint64 begin() { return ++m_generation; }
    // The operation of `generation` is still the newest and not cancelled.
    bool isCurrent(qint64 generation, const CancellationToken& cancellation) const
    {
        return !cancellation.isCancelled() && generation == m_generation;
    }

    qint64 manualSelectionRevision() const { return m_manualSelectionRevision; }
    void countManualSelection() { ++m_manualSelectionRevision; }

    KelvraRegionTaskSlot& loads() { return m_loads; }
    KelvraRegionTaskSlot& visibleStatusRefreshes() { return m_visibleStatusRefreshes; }

    // A reset: every running operation, load and visible-status refresh is superseded.
    void invalidate();

private:
    qint64 m_generation = 0;
    qint64 m_manualSelectionRevision = 0;
    KelvraRegionTaskSlot m_loads;
    KelvraRegionTaskSlot m_visibleStatusRefreshes;
};

} // namespace kelvra
