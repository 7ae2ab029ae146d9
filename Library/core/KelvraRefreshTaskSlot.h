#pragma once
// Runs one operation at a time by supersession: each run gets a new id, and a newer run (or
// invalidate) makes owns() false for the older one, which then drops its results.

#include <QCoroTask>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class KelvraRefreshTaskSlot {
public:
    using Body = std::function<QCoro::Task<void>(QUuid)>;

    KelvraRefreshTaskSlot() = default;
    KelvraRefreshTaskSlot(const KelvraRefreshTaskSlot&) = delete;
    KelvraRefreshTaskSlot& operator=(const KelvraRefreshTaskSlot&) = delete;

    // Awaits `body` with a fresh run id on the calling (main) thread. The slot may be
    // destroyed while the run is out: the run then ends without touching it.
    QCoro::Task<void> run(Body body);
    bool owns(const QUuid& runID) const { return *m_current && **m_current == runID; }
    void invalidate() { m_current->reset(); }
    std::optional<QUuid> current() const { return *m_current; }

private:
    // Shared with the runs in flight, which can outlive the slot and its owner.
    std::shared_ptr<std::optional<QUuid>> m_current = std::make_shared<std::optional<QUuid>>();
};

} // namespace kelvra
