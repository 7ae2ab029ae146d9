#pragma once
// The end of the program: Quit, a close without a tray, a signal — whichever comes first
// ends the run; the others arrive while it ends and change nothing. The windows go at once,
// what ends with the program (the tunnel host) is awaited for kEndLimit at the most, and
// the event loop ends with status 0.

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace kelvra {

class MacApplicationEnd : public QObject {
    Q_OBJECT

public:
    // How long the end of the program waits for what ends with it.
    static constexpr std::chrono::milliseconds kEndLimit { 800 };

    // `terminate` set: it ends the program instead. `endWithProgram`: what must not outlive
    // the program; empty: nothing.
    MacApplicationEnd(std::function<void()> terminate, std::function<QCoro::Task<void>()> endWithProgram, QObject* parent = nullptr);

    void terminate();
    bool isEnding() const { return m_ending; }

private:
    QCoro::Task<void> endRun();

    std::function<void()> m_terminate;
    std::function<QCoro::Task<void>()> m_endWithProgram;
    bool m_ending = false;
};

} // namespace kelvra
