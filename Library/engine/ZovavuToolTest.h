#pragma once
// What the engine's tool tests (network quality, STUN) share: the handler their reports go
// to, and the run on a thread of its own. A test runs once; after cancel() returns no further
// report is delivered (each test checks `cancelled` before it reports), and the destructor
// cancels a run still going and waits for its thread.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace kelvra {

// Called on the test's own thread.
template <typename Progress, typename Result>
class ZovavuToolTestHandler {
public:
    using ProgressType = Progress;
    using ResultType = Result;

    virtual ~ZovavuToolTestHandler() = default;
    virtual void onProgress(const Progress& progress) = 0;
    virtual void onResult(const Result& result) = 0;
    virtual void onError(const std::optional<QString>& message) = 0;
};

// The object of a run on its thread that can stop all its work at once when cancelled.
class ZovavuToolTestRunner : public QObject {
public:
    // On the run's thread.
    virtual void abortAll() = 0;
};

class ZovavuToolTest {
public:
    // Shared by the test and its thread.
    struct State {
        QMutex mutex;
        std::unique_ptr<QThread> thread;
        // Set by a run that can stop at once, while it runs.
        QPointer<ZovavuToolTestRunner> runner;
        std::atomic<bool> cancelled { false };
        bool started = false;
    };

    virtual ~ZovavuToolTest();
    ZovavuToolTest(const ZovavuToolTest&) = delete;
    ZovavuToolTest& operator=(const ZovavuToolTest&) = delete;

    void cancel();

protected:
    ZovavuToolTest();
    // Runs `body` on a thread named `threadName`, unless this test has started before: then
    // `handler` (when there is one) is told so and nothing runs. No handler, no run.
    template <typename Handler>
    void begin(const QString& threadName, const std::shared_ptr<Handler>& handler, std::function<void(std::shared_ptr<State>)> body)
    {
        if (handler && !beginOnce(threadName, std::move(body))) {
            handler->onError(alreadyRunMessage());
        }
    }

private:
    bool beginOnce(const QString& threadName, std::function<void(std::shared_ptr<State>)> body);
    static QString alreadyRunMessage();

    std::shared_ptr<State> m_state;
};

} // namespace kelvra
