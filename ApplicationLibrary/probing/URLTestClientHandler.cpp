/*
 * Turns a stream of outbound reports into one outcome per expected tag. expect() sets the tags,
 * recordOutbounds() stores the first delay of each, and waitForDelays() sleeps on m_changed until
 * isCompleteLocked() holds or the time is up. m_lock guards the expected set, the delays and the
 * cancel flag, and each change to them is followed by a notify once the lock is released. expect()
 * has to come before the reports, because a report for a tag not yet expected is dropped, not
 * kept.
 */
#include "ApplicationLibrary/probing/URLTestClientHandler.h"

#include "Library/core/BlockingIO.h"

#include <QList>
#include <QPair>

namespace kelvra {

URLTestClientHandler::URLTestClientHandler(DelayCallback onDelay) : m_onDelay(std::move(onDelay)) {}

void URLTestClientHandler::expect(const QSet<QString>& tags)
{
    {
        const std::lock_guard lock(m_lock);
        m_expected = tags;
        m_delays.clear();
        m_cancelled = false;
    }
    m_changed.notify_all();
}

void URLTestClientHandler::cancel()
{
    {
        const std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

void URLTestClientHandler::disconnected(const QString& message)
{
    Q_UNUSED(message);
    m_changed.notify_all();
}

void URLTestClientHandler::recordOutbounds(const QList<ZovavuOutboundGroupItem>& items)
{
    // The last report of a tag within one message is the one considered.
    QList<QPair<QString, qint32>> reported;
    for (const ZovavuOutboundGroupItem& item : items) {
        // A test time of zero or less marks an outbound without a test. A delay of 0 is a valid
        // result and is kept.
        if (item.urlTestTime <= 0 || item.urlTestDelay < 0) {
            continue;
        }
        const auto same = std::find_if(reported.begin(), reported.end(), [&](const auto& entry) { return entry.first == item.tag; });
        // If one message lists a tag with 80 and then 95, 95 goes on. A later message with 70 is
        // then dropped by the m_delays check below.
        if (same != reported.end()) {
            same->second = item.urlTestDelay;
        } else {
            reported.append({ item.tag, item.urlTestDelay });
        }
    }
    if (reported.isEmpty()) {
        return;
    }
    QList<QPair<QString, qint32>> fresh;
    DelayCallback onDelay;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [tag, delay] : std::as_const(reported)) {
            if (m_expected.isEmpty() || !m_expected.contains(tag) || m_delays.contains(tag)) {
                continue;
            }
            m_delays.insert(tag, delay);
            fresh.append({ tag, delay });
        }
        // Copied under the lock so that it can be called without it. A callback may then call
        // expect() or cancel(), which would deadlock on this non-recursive mutex if it were still
        // held.
        onDelay = m_onDelay;
    }
    if (onDelay) {
        for (const auto& [tag, delay] : std::as_const(fresh)) {
            onDelay(tag, delay);
        }
    }
    m_changed.notify_all();
}

bool URLTestClientHandler::isCompleteLocked() const
{
    if (m_cancelled) {
        return true;
    }
    // An empty expectation counts as complete, so a wait without tags returns an empty hash at
    // once.
    for (const QString& tag : m_expected) {
        if (!m_delays.contains(tag)) {
            return false;
        }
    }
    return true;
}

QHash<QString, URLTestOutcome> URLTestClientHandler::waitForDelays(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    // A condition variable's timed wait sleeps until the report or the deadline itself; a
    // semaphore's timed acquire here polls and wakes tens of milliseconds late.
    const bool complete = m_changed.wait_for(lock, timeout, [this] { return isCompleteLocked(); });
    // wait_for returns the predicate's last value. False means the deadline passed with tags still
    // open, and those get "timeout".
    return outcomes(m_expected, m_delays, complete && m_cancelled);
}

QCoro::Task<QHash<QString, URLTestOutcome>> URLTestClientHandler::waitAsync(std::shared_ptr<URLTestClientHandler> handler,
    std::chrono::milliseconds timeout)
{
    // The closure holds its own shared_ptr, so the handler stays alive for the whole wait even if
    // its other owners let go.
    co_return co_await BlockingIO::run([handler, timeout] { return handler->waitForDelays(timeout); });
}

QHash<QString, URLTestOutcome> URLTestClientHandler::outcomes(const QSet<QString>& expected, const QHash<QString, qint32>& delays, bool cancelled)
{
    QHash<QString, URLTestOutcome> result;
    for (const QString& tag : expected) {
        const auto delay = delays.constFind(tag);
        if (delay != delays.constEnd() && *delay >= 0) {
            result.insert(tag, URLTestOutcome::measured(*delay));
        } else {
            result.insert(tag, URLTestOutcome::unmeasured(cancelled ? QStringLiteral("cancelled") : QStringLiteral("timeout")));
        }
    }
    return result;
}

} // namespace kelvra
