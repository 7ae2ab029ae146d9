#include "ApplicationLibrary/regions/KelvraLatencyResultQueue.h"

#include <QCoroSignal>
#include <QElapsedTimer>

namespace kelvra {
namespace {

// Long enough for a few hundred results at a turn, short enough for the next frame.
constexpr qint64 kSliceNs = 4'000'000;

} // namespace

// One waiting pass, told from the event loop.
class KelvraLatencyResultWaiter : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done();
};

KelvraLatencyResultQueue::KelvraLatencyResultQueue(QObject* parent) : QObject(parent) {}

KelvraLatencyResultQueue::~KelvraLatencyResultQueue() { releaseWaiters(); }

void KelvraLatencyResultQueue::push(Consumer consumer, KelvraProfileLatency result)
{
    m_pending.emplace_back(std::move(consumer), std::move(result));
    schedule();
}

void KelvraLatencyResultQueue::schedule()
{
    if (!m_scheduled) {
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &KelvraLatencyResultQueue::deliverSlice, Qt::QueuedConnection);
    }
}

void KelvraLatencyResultQueue::deliverSlice()
{
    m_scheduled = false;
    const QPointer<KelvraLatencyResultQueue> self(this);
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.empty() && clock.nsecsElapsed() < kSliceNs) {
        const auto [consumer, result] = std::move(m_pending.front());
        m_pending.pop_front();
        (*consumer)(result);
        // A consumer may end the pass's owner, and the queue with it.
        if (!self) {
            return;
        }
    }
    if (m_pending.empty()) {
        releaseWaiters();
    } else {
        schedule();
    }
}

void KelvraLatencyResultQueue::releaseWaiters()
{
    for (const QPointer<KelvraLatencyResultWaiter>& waiter : std::exchange(m_waiters, {})) {
        if (waiter) {
            Q_EMIT waiter->done();
        }
    }
}

QCoro::Task<void> KelvraLatencyResultQueue::drained()
{
    if (m_pending.empty()) {
        co_return;
    }
    KelvraLatencyResultWaiter waiter;
    m_waiters.append(&waiter);
    co_await qCoro(&waiter, &KelvraLatencyResultWaiter::done);
}

} // namespace kelvra

#include "KelvraLatencyResultQueue.moc"
