#pragma once
// A cancellation flag shared by copies of one token. Thread-safe: any thread may cancel,
// and callbacks registered after cancellation run at once on the registering thread.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace kelvra {

class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

    // Runs `callback` once when the token is cancelled (at once when it already is, on the
    // caller's thread; otherwise on the thread that cancels). Returns a handle for remove().
    quint64 onCancel(std::function<void()> callback) const;
    void remove(quint64 handle) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kelvra
