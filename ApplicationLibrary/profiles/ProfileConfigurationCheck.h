#pragma once
// The one way the application asks the engine whether a configuration text is acceptable
// before storing it as an engine profile's content.

#include <QString>

#include <functional>

namespace kelvra {

// Hands the text unchanged to ZovavuCheckConfig and throws the engine's ZovavuError as it
// came; returns when the engine accepts the text. Blocking: never call it on the main
// thread.
void checkConfiguration(const QString& configuration);

// A closure over one text that runs checkConfiguration; reads and writes no file. Run it
// with `co_await BlockingIO::run(checkConfigurationTask(text))`, which rethrows the
// engine's error unchanged.
std::function<void()> checkConfigurationTask(QString configuration);

} // namespace kelvra
