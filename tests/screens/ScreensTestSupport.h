#pragma once
// Helpers of the screens' tests: a clock the tests advance by hand, the pictures' folder, and
// the layout direction a language's screen is drawn in.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <chrono>
#include <vector>

namespace kelvra::test {

// Runs scheduled actions only when the test moves time on; nothing waits for real.
class ManualClock {
public:
    KelvraDelayScheduler scheduler();
    // Moves time on by `step`, running every action that falls due, in order.
    void advance(std::chrono::milliseconds step);
    // How many actions were ever scheduled, and how many still wait.
    int scheduledCount() const { return m_scheduled; }
    int pendingCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        int order;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::chrono::milliseconds m_now {0};
    int m_scheduled = 0;
    std::vector<Entry> m_entries;
};

// Writes the image as <name>.png into the screens' test output folder.
void saveScreenPng(const QImage& image, const QString& name);

// The direction the product draws `language` in.
Qt::LayoutDirection direction(KelvraLanguage language);

} // namespace kelvra::test
