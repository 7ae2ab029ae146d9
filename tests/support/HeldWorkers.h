#pragma once
// Keeps every worker of the blocking-work pool busy until released, so a coroutine that
// hands work to the pool is sure to wait there: without it, work that ends before the
// coroutine looks at it lets the whole flow run to its end without ever suspending, and a
// case that needs the flow in the middle cannot get there.

#include <QSemaphore>

#include <memory>

namespace kelvra::test {

class HeldWorkers {
public:
    HeldWorkers();
    ~HeldWorkers();
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    // Lets the workers go; work queued behind them runs from now on.
    void release();

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_held = 0;
};

} // namespace kelvra::test
