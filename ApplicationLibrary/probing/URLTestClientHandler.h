#pragma once
// The command-client handler of a temporary URL-test engine: it collects the URL-test
// delays the engine reports on its outbounds stream for the tags a caller expects, and
// lets one caller wait for them.
//
// The first delay reported for an expected tag wins until the next expect(); reports of
// tags nobody expects, of outbounds never tested and negative delays are dropped. The
// engine calls the handler on its own thread; onDelay runs there, outside the lock.

#include "ApplicationLibrary/probing/URLTestOutcome.h"
#include "Library/engine/ZovavuCommandClientHandler.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvra {

class URLTestClientHandler : public ZovavuCommandClientHandler {
public:
    using DelayCallback = std::function<void(const QString& tag, qint32 delayMs)>;

    explicit URLTestClientHandler(DelayCallback onDelay = {});

    // Starts a new expectation: these tags, no delays, not cancelled.
    void expect(const QSet<QString>& tags);
    // Ends a running wait at once; tags without a delay get "cancelled".
    void cancel();
    void recordOutbounds(const QList<ZovavuOutboundGroupItem>& items);
    // Blocks until every expected tag has a delay, cancel() is called, or the timeout
    // passes (woken by the report itself, never by polling); then delivers one outcome per
    // expected tag. Never fails.
    QHash<QString, URLTestOutcome> waitForDelays(std::chrono::milliseconds timeout);
    // The same wait on a worker thread; the calling coroutine is resumed with the outcomes.
    // It does not react to the caller's cancellation: cancel() ends it.
    static QCoro::Task<QHash<QString, URLTestOutcome>> waitAsync(std::shared_ptr<URLTestClientHandler> handler,
        std::chrono::milliseconds timeout);

    static QHash<QString, URLTestOutcome> outcomes(const QSet<QString>& expected, const QHash<QString, qint32>& delays, bool cancelled);

    void writeOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds) override { recordOutbounds(outbounds); }
    void disconnected(const QString& message) override;

private:
    bool isCompleteLocked() const;

    std::mutex m_lock;
    std::condition_variable m_changed;
    QSet<QString> m_expected;
    QHash<QString, qint32> m_delays;
    bool m_cancelled = false;
    DelayCallback m_onDelay;
};

} // namespace kelvra
