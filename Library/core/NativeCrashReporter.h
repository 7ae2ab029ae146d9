#pragma once
// Crash reports of a process: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS) writes a report folder and then lets the signal do what it would have
// done (the process still dies of it, so the system sees the crash too).
//
// Layout, one folder per crash in "<base>/crash_reports/":
//   <source>-<unix seconds>-<process id>/
//     metadata.json   {"source": "...", "signal": "11", "signalName": "SIGSEGV",
//                      "processID": "...", "time": "<unix seconds>", "version": "..."}
//                     (every value a quoted text, as the report views read it)
//     backtrace.txt   the stack of the crashing thread, one frame a line
// Everything the handler does is async-signal-safe: the paths and the fixed texts are
// prepared when the handlers are installed, the handler only formats integers, makes the
// folder and writes; it runs on its own stack so a stack overflow is reported too.

#include <QString>

namespace kelvra::NativeCrashReporter {

// Installs the handlers for this process. `source` names the process in reports
// ("Application"); `basePath` empty means the shared directory. Installing again replaces
// the previous settings.
void installForCurrentProcess(const QString& source, const QString& basePath = {});

// The folder that holds the report folders.
QString reportsDirectory(const QString& basePath = {});

} // namespace kelvra::NativeCrashReporter
