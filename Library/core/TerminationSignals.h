#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a call on the main thread's event loop: the handler
// only writes a byte to a pipe, and a socket notifier reads it, so what the program does to
// end (stop a tunnel, save state, leave the event loop) runs as ordinary code. One set per
// process; a second install replaces the callback. Main thread only.

#include <QObject>

#include <functional>

namespace kelvra::TerminationSignals {

// `onSignal` runs for every signal that arrives while `context` lives (once per burst of
// signals read together). Returns false when the pipe could not be made; the signals then
// keep their default action.
bool install(QObject* context, std::function<void()> onSignal);

} // namespace kelvra::TerminationSignals
