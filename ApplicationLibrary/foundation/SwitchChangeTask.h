#pragma once
// The change task of a switch row: the asynchronous action it runs with its new value,
// started on its own so that the row never waits for it.

#include <QCoroTask>

#include <functional>

namespace kelvra {

// The asynchronous action a switch row runs with its new value.
using SwitchChangeAction = std::function<QCoro::Task<void>(bool)>;

// A change that is done when `change` returns, as a switch row's action.
SwitchChangeAction immediateChange(std::function<void(bool)> change);

// Starts `action(value)` on its own and returns at once: nothing waits for it or cancels it.
// A thrown error ends only that task (a cancellation silently, anything else logged).
void startChangeTask(bool value, SwitchChangeAction action);

} // namespace kelvra
