#pragma once
// The terminal layer's one rule about threads: its objects live on the main thread, and
// work that arrives elsewhere (the kit's callbacks) is moved there before it touches them.

#include <functional>

namespace kelvra::TerminalMainThread {

bool isCurrent();

// Runs `work` at once on the main thread, else queues it there (in order) without waiting.
// Without an application object there is no main loop, and queued work is dropped.
void run(std::function<void()> work);

// Reports a call made off the main thread (a programming error) to the system log; debug
// builds stop there.
void check(const char* where);

} // namespace kelvra::TerminalMainThread
