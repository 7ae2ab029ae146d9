#pragma once
// Runs one operation at a time by supersession: each run gets a new id, and a newer run (or
// invalidate) makes owns() false for the older one, which then drops its results.

#include <QCoroTask>
#include <QUuid>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraRefreshTaskSlot {
public:
    using Body = std::function<QCoro::Task<void>(QUuid)>;

    // Awaits `body` with a fresh run id on the calling (main) thread.
    QCoro::Task<void> run(Body body);
    bool owns(const QUuid& runID) const { return m_current && *m_current == runID; }
    void invalidate() { m_current.reset(); }
    std::optional<QUuid> current() const { return m_current; }

private:
    std::optional<QUuid> m_current;
};

} // namespace kelvra
