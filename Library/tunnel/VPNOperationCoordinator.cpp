/*
 * Queues operations behind one mutex and publishes their bookkeeping before they get their turn.
 * run() lists an entry with a token of its own, announces the new generation and wanted state,
 * then waits for the lock. The entry stays listed until its operation ends, so cancelStarts()
 * reaches running and waiting starts alike.
 */
#include "Library/tunnel/VPNOperationCoordinator.h"

#include "Library/core/CancelledError.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"

#include <QPointer>

namespace kelvra {
namespace {
const SystemLog kVPNOperationCoordinatorLog("VPNOperationCoordinator");
}

VPNOperationCoordinator& VPNOperationCoordinator::shared()
{
    return SharedInstance<VPNOperationCoordinator>::get("VPNOperationCoordinator");
}

QCoro::Task<void> VPNOperationCoordinator::run(bool running, QString operationName, Operation operation)
{
    const CancellationToken token;
    const quint64 id = ++m_nextEntry;
    m_entries.append({ id, running, token });
    ++m_generation;
    Q_EMIT generationChanged();
    if (m_desiredRunning != running) {
        m_desiredRunning = running;
        Q_EMIT desiredRunningChanged();
    }
    // Two overlapping calls take the count through 0, 1, 2, 1, 0 and emit isBusyChanged() twice:
    // on the first entry and on the last exit.
    if (m_active++ == 0) {
        Q_EMIT isBusyChanged();
    }
    // A coordinator that goes while an operation waits (its owner went, the program quits)
    // starts nothing more and is told nothing.
    const QPointer<VPNOperationCoordinator> self(this);
    // Held back so that the token, the entry list and the busy count are restored before the
    // caller sees the failure.
    std::exception_ptr error;
    {
        auto guard = co_await m_mutex.lock();
        if (!self) {
            throw CancelledError();
        }
        try {
            // A start cancelled while it waited for the lock ends here, before operation() is
            // called.
            token.throwIfCancelled();
            m_currentToken = token;
            m_currentName = operationName;
            kVPNOperationCoordinatorLog.debug(QStringLiteral("%1 begins").arg(operationName));
            co_await operation();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self) {
            if (error) {
                std::rethrow_exception(error);
            }
            co_return;
        }
        // Before the guard lets the next operation in, so its token is never overwritten.
        m_currentToken = CancellationToken();
        m_currentName.clear();
    }
    m_entries.removeIf([id](const Entry& entry) { return entry.id == id; });
    if (--m_active == 0) {
        Q_EMIT isBusyChanged();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void VPNOperationCoordinator::cancelStarts()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.running) {
            entry.token.cancel();
        }
    }
}

} // namespace kelvra
