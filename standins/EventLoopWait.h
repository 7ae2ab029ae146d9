#pragma once
// Waiting on the calling thread's event loop for a state, for the stand-ins and the tests.

#include <chrono>
#include <functional>

namespace kelvra::test {

// Spins the event loop until `condition` holds or `timeout` passes; returns the condition. The
// default is generous: a loaded machine (several suites at once on two cores) is slow, and a
// test that holds returns as soon as the state arrives.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace kelvra::test
