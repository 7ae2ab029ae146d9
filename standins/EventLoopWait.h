#pragma once
// Waiting on the calling thread's event loop for a state, for the stand-ins and the tests.

#include <chrono>
#include <functional>

namespace kelvra::test {

// Spins the event loop until `condition` holds or `timeout` passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace kelvra::test
