#include "ApplicationLibrary/foundation/SwitchChangeTask.h"

#include "Library/core/CancelledError.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"

namespace kelvra {

namespace {

const SystemLog& toggleSectionLog()
{
    static const SystemLog instance("ToggleSection");
    return instance;
}

// Parameters by value: the coroutine frame keeps the action (and what it captured) alive
// until its task ends.
QCoro::Task<void> runChange(SwitchChangeAction action, bool value)
{
    try {
        co_await action(value);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isCancellation(error)) {
            toggleSectionLog().warning(QStringLiteral("change task failed: %1").arg(describeError(error)));
        }
    }
}

} // namespace

SwitchChangeAction immediateChange(std::function<void(bool)> change)
{
    return [change = std::move(change)](bool value) -> QCoro::Task<void> {
        change(value);
        co_return;
    };
}

void startChangeTask(bool value, SwitchChangeAction action)
{
    if (action) {
        // The task runs on by itself once this handle is dropped and frees itself at its end.
        [[maybe_unused]] auto task = runChange(std::move(action), value);
    }
}

} // namespace kelvra
