/*
 * Parks a coroutine until a flag is set, the time runs out or a token is cancelled; both wakers
 * set their flag before they emit woken(), so the resumed wait() reads its outcome from the flags.
 */
#include "Library/tunnel/TunnelWaiter.h"

#include "Library/core/CancelledError.h"

#include <QCoroSignal>
#include <QPointer>

namespace kelvra {

void TunnelWaiter::finish()
{
    if (!m_finished) {
        m_finished = true;
        Q_EMIT woken();
    }
}

QCoro::Task<bool> TunnelWaiter::wait(std::chrono::milliseconds timeout, CancellationToken token)
{
    token.throwIfCancelled();
    QPointer<TunnelWaiter> self(this);
    const quint64 handle = token.onCancel([self] {
        QMetaObject::invokeMethod(
            self.data(), [self] {
                if (self && !self->m_finished) {
                    self->m_cancelled = true;
                    Q_EMIT self->woken();
                }
            },
            Qt::QueuedConnection);
    });
    // A finish() that came before wait() has already emitted woken(); awaiting the signal now
    // would last until the time-out.
    if (!m_finished) {
        co_await qCoro(this, &TunnelWaiter::woken, timeout);
    }
    token.remove(handle);
    if (m_cancelled || token.isCancelled()) {
        throw CancelledError();
    }
    co_return m_finished;
}

} // namespace kelvra
