/*
 * Gives the screens' tests a clock they move by hand, plus picture saving and layout direction.
 * Actions handed to the clock's scheduler only queue up with a due time; they run inside
 * advance(), on the caller's stack, earliest first and in scheduling order when due times tie. The
 * scheduler refers back to its clock, so the clock has to outlive it.
 */
#include "tests/screens/ScreensTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvra::test {

KelvraDelayScheduler ManualClock::scheduler()
{
    return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        m_entries.push_back({m_now + delay, m_scheduled++, context, std::move(action)});
    };
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    const std::chrono::milliseconds target = m_now + step;
    while (true) {
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_entries.end() || next->due > target) {
            break;
        }
        // Taken out of the list before it runs, because the action may schedule again and
        // push_back would invalidate `next`.
        Entry entry = std::move(*next);
        m_entries.erase(next);
        // Time stops at each due moment, so an action that reschedules itself every 30 ms runs at
        // 30, 60 and 90 within advance(100 ms).
        m_now = entry.due;
        // A context that has been destroyed, or was null from the start, drops the action
        // silently.
        if (entry.context) {
            entry.action();
        }
    }
    m_now = target;
}

void saveScreenPng(const QImage& image, const QString& name)
{
    const QString path = outputDirectory(QStringLiteral("screens")) + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

Qt::LayoutDirection direction(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ar:
    case KelvraLanguage::fa:
    case KelvraLanguage::he:
    case KelvraLanguage::ur:
        return Qt::RightToLeft;
    default:
        return Qt::LeftToRight;
    }
}

} // namespace kelvra::test
