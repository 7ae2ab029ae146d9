#pragma once
// Runs an action each time a value changes, told by the value's change signal (a signal
// with the new value as its one argument). The action takes the new value, or nothing.
// Repeated signals with an unchanged value run nothing; the first signal always runs it.

#include <QObject>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvra {

template <typename Sender, typename Value, typename Action>
QMetaObject::Connection onChangeForwarder(const Sender* sender, void (Sender::*signal)(Value), const QObject* context,
                                          Action action)
{
    using Stored = std::decay_t<Value>;
    auto last = std::make_shared<std::optional<Stored>>();
    return QObject::connect(sender, signal, context, [last, action = std::move(action)](Value value) mutable {
        if (*last && **last == value) {
            return;
        }
        *last = value;
        if constexpr (std::is_invocable_v<Action&, Value>) {
            action(value);
        } else {
            action();
        }
    });
}

} // namespace kelvra
