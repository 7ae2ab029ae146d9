#include "bench/speed/MainThreadStalls.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace kelvra::bench {
namespace {

constexpr qint64 kIntervalNs = 1'000'000;
// Settled: `done` held for this long without a break, so the work that follows the change
// (the paint it asks for, the data a page subscribes to and fills in) has come and been
// measured too.
constexpr qint64 kSettleNs = 300'000'000;

} // namespace

MainThreadStalls::MainThreadStalls()
{
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(std::chrono::milliseconds(1));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
}

void MainThreadStalls::turn()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 delay = m_runDelay.nanoseconds();
    m_longestNs = std::max(m_longestNs, now - m_lastTurn - (delay - m_lastDelay) - kIntervalNs);
    m_lastTurn = now;
    m_lastDelay = delay;
}

bool MainThreadStalls::measure(const std::function<void()>& action, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    m_longestNs = 0;
    m_lastTurn = m_clock.nsecsElapsed();
    m_lastDelay = m_runDelay.nanoseconds();
    m_timer.start();
    action();
    qint64 doneSince = -1;
    qint64 seenTurn = m_lastTurn;
    const auto settled = [&] { return doneSince >= 0 && m_lastTurn - doneSince >= kSettleNs; };
    while (!settled() && clock.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (m_lastTurn != seenTurn) {
            seenTurn = m_lastTurn;
            doneSince = !done() ? -1 : doneSince >= 0 ? doneSince : m_lastTurn;
        }
    }
    m_timer.stop();
    return settled();
}

} // namespace kelvra::bench
