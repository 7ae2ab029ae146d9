#pragma once
// The demo programs end their event loop on SIGTERM or SIGINT, so that what they started
// stops and what they keep is saved.

class QCoreApplication;

namespace kelvra {

void quitOnSignals(QCoreApplication& application);

} // namespace kelvra
