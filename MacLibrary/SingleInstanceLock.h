#pragma once
// The lock file that makes one process the program's one instance per user and KELVRA_HOME,
// in the 0700 runtime directory. The launch takes it before it shows anything, so a later
// launch shows no window of its own; SingleInstance keeps it for the run. Closing the
// descriptor (destruction, or the process ending however it ends) releases it.

#include <QString>

namespace kelvra {

class SingleInstanceLock {
public:
    enum class State {
        notTried,
        held,
        heldByAnother,
        // No lock file could be opened: the program runs without the guarantee.
        unavailable,
    };

    SingleInstanceLock() = default;
    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

    static QString path();
    // Tries once, without waiting for another holder.
    static SingleInstanceLock take();

    State state() const { return m_state; }

private:
    void release();

    int m_descriptor = -1;
    State m_state = State::notTried;
};

} // namespace kelvra
