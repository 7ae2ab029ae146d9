/*
 * Guards a coroutine with a running flag: start() turns down an empty action or a second one, and
 * run() raises the flag, awaits the action, logs what it throws and lowers the flag again.
 */
#include "ApplicationLibrary/foundation/ActionRun.h"

#include "Library/core/CancelledError.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"

namespace kelvra {
namespace {

const SystemLog& actionRunLog()
{
    static const SystemLog instance("ActionRun");
    return instance;
}

} // namespace

ActionRun::ActionRun(QObject* parent) : QObject(parent) {}

bool ActionRun::start(Action action)
{
    if (m_running || !action) {
        return false;
    }
    run(std::move(action));
    return true;
}

void ActionRun::setRunning(bool running)
{
    if (m_running != running) {
        m_running = running;
        Q_EMIT isRunningChanged();
    }
}

QCoro::Task<void> ActionRun::run(Action action)
{
    QPointer<ActionRun> self(this);
    setRunning(true);
    try {
        co_await action();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isCancellation(error)) {
            actionRunLog().warning(QStringLiteral("action failed: %1").arg(describeError(error)));
        }
    }
    // The flag drops before finished goes out, so a handler of finished can start the next action
    // at once.
    if (self) {
        setRunning(false);
        Q_EMIT finished();
    }
}

} // namespace kelvra
