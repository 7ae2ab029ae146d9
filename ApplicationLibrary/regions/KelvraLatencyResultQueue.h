#pragma once
// The streamed results of the latency passes on their way to the regions. Each is taken in
// on the main thread as it arrives and handed on in arrival order, in slices of a few
// milliseconds with the event loop free between them: a burst of thousands of results (a
// large catalog whose servers answer together) never keeps input waiting, while a few
// results go on at once. A pass waits until what arrived has been handed on before it
// applies its whole set. Main thread.

#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace kelvra {

class KelvraLatencyResultWaiter;

class KelvraLatencyResultQueue : public QObject {
    Q_OBJECT

public:
    // Where a result goes: shared by every result of one measurement.
    using Consumer = std::shared_ptr<const std::function<void(const KelvraProfileLatency&)>>;

    explicit KelvraLatencyResultQueue(QObject* parent = nullptr);
    // Waiting passes go on (and find the queue gone).
    ~KelvraLatencyResultQueue() override;

    // Hands `result` to `consumer` after every result taken in before it.
    void push(Consumer consumer, KelvraProfileLatency result);
    bool isEmpty() const { return m_pending.empty(); }
    // Returns once every result taken in so far has been handed on, or the queue has gone.
    QCoro::Task<void> drained();

private:
    void schedule();
    void deliverSlice();
    void releaseWaiters();

    std::deque<std::pair<Consumer, KelvraProfileLatency>> m_pending;
    bool m_scheduled = false;
    QList<QPointer<KelvraLatencyResultWaiter>> m_waiters;
};

} // namespace kelvra
