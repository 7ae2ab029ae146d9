#pragma once
// How the terminal's observable objects write a published value: the write is announced
// first (also when the value does not change), then stored, then the value written is
// signalled.

#include <utility>

namespace kelvra {

template <typename Owner, typename Value, typename Signal>
void publishValue(Owner* owner, void (Owner::*announce)(), Value& field, Value value, Signal signal)
{
    (owner->*announce)();
    field = std::move(value);
    (owner->*signal)(field);
}

} // namespace kelvra
