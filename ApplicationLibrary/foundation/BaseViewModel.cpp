/*
 * Turns load state and failed operations into change signals for a view. An error caught by
 * runWithAlert() passes through presentFailure(), which drops cancellations and moves to the
 * object's own thread before the alert is set.
 */
#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include "Library/core/CancelledError.h"

#include <QPointer>
#include <QThread>

namespace kelvra {

BaseViewModel::BaseViewModel(QObject* parent) : QObject(parent) {}

void BaseViewModel::setAlert(std::optional<AlertState> alert)
{
    // Only clearing an absent alert is silent; two present alerts are not compared, so setting an
    // equal one still emits.
    if (!alert && !m_alert) {
        return;
    }
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void BaseViewModel::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT isLoadingChanged();
    }
}

void BaseViewModel::presentError(std::exception_ptr error, const QString& action)
{
    setAlert(AlertState(action, error));
}

void BaseViewModel::presentError(const std::exception& error, const QString& action)
{
    setAlert(AlertState(action, error));
}

void BaseViewModel::presentFailure(std::exception_ptr error, const QString& action)
{
    if (isCancellation(error)) {
        return;
    }
    if (QThread::currentThread() == thread()) {
        presentError(error, action);
        return;
    }
    // The queued call holds its own exception_ptr, which keeps the exception alive until the
    // object's event loop gets to it.
    QPointer<BaseViewModel> self(this);
    QMetaObject::invokeMethod(this, [self, error, action] {
        if (self) {
            self->presentError(error, action);
        }
    }, Qt::QueuedConnection);
}

QCoro::Task<void> BaseViewModel::runWithAlert(Operation operation, QString action)
{
    QPointer<BaseViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // The operation may have deleted this object while it was awaited.
    if (failure && self) {
        self->presentFailure(failure, action);
    }
}

QCoro::Task<void> BaseViewModel::runWithAlertOnMain(Operation operation, QString action)
{
    // The thread change already happens in presentFailure(), so nothing is added here.
    co_await runWithAlert(std::move(operation), std::move(action));
}

} // namespace kelvra
