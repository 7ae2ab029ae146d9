/*
 * Runs a body once on a thread of its own and stops it on request. The test and its thread share a
 * State whose mutex guards the thread, the runner and the started flag. cancel() sets a flag and
 * queues abortAll() to a registered runner; the destructor cancels, waits and then drops the
 * thread.
 */
#include "Library/engine/ZovavuToolTest.h"

#include <QThread>

namespace kelvra {

ZovavuToolTest::ZovavuToolTest() : m_state(std::make_shared<State>()) {}

ZovavuToolTest::~ZovavuToolTest()
{
    cancel();
    QThread* thread = nullptr;
    {
        // Held only to read the pointer: a run that needs the mutex to finish would block a wait
        // under it.
        QMutexLocker lock(&m_state->mutex);
        thread = m_state->thread.get();
    }
    if (thread) {
        thread->wait();
    }
    // The thread's function holds the state too: dropping the finished thread ends that cycle.
    QMutexLocker lock(&m_state->mutex);
    m_state->thread.reset();
}

bool ZovavuToolTest::beginOnce(const QString& threadName, std::function<void(std::shared_ptr<State>)> body)
{
    QMutexLocker lock(&m_state->mutex);
    if (m_state->started) {
        return false;
    }
    m_state->started = true;
    m_state->thread.reset(QThread::create([state = m_state, body = std::move(body)] {
        // A cancel() that came before the thread got going skips the body.
        if (!state->cancelled) {
            body(state);
        }
    }));
    m_state->thread->setObjectName(threadName);
    m_state->thread->start();
    return true;
}

QString ZovavuToolTest::alreadyRunMessage() { return QStringLiteral("This test has already run."); }

void ZovavuToolTest::cancel()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->cancelled = true;
    if (ZovavuToolTestRunner* runner = m_state->runner) {
        QMetaObject::invokeMethod(runner, [runner] { runner->abortAll(); }, Qt::QueuedConnection);
    }
}

} // namespace kelvra
