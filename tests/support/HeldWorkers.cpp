#include "tests/support/HeldWorkers.h"

#include "Library/core/BlockingIO.h"

#include <QThreadPool>

namespace kelvra::test {

HeldWorkers::HeldWorkers()
{
    // The pool starts a thread for each of these while it has threads to give, so each holds
    // one worker; anything started later queues behind them.
    QThreadPool* pool = BlockingIO::pool();
    m_held = pool->maxThreadCount();
    for (int i = 0; i < m_held; ++i) {
        pool->start([gate = m_gate] { gate->acquire(); });
    }
}

HeldWorkers::~HeldWorkers() { release(); }

void HeldWorkers::release()
{
    m_gate->release(m_held);
    m_held = 0;
}

} // namespace kelvra::test
