/*
 * Keeps one timer that refreshes the auto-update profiles. configure() lists them, works out the
 * first fire and the repeat interval, and starts the timer; each timeout calls
 * runScheduledUpdate(), which lists them afresh and hands them to updateDueProfiles(). All of this
 * shares one State without a lock, so it has to stay on one thread. Other calls can come in during
 * a co_await, which is why configure() compares a generation number and a run sets a flag.
 */
#include "ApplicationLibrary/profiles/ProfileUpdateTask.h"

#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/ProfileManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace kelvra::ProfileUpdateTask {
namespace {

const SystemLog kProfileUpdateTaskLog("ProfileUpdateTask");

// QTimer counts milliseconds in an int.
constexpr qint64 kMaximumTimerMilliseconds = std::numeric_limits<int>::max();

struct State {
    Environment environment = Environment::standard();
    // The application object is the timer's parent. The QPointer turns null if the timer is
    // deleted there, so dropTimer() does not touch a dead object.
    QPointer<QTimer> timer;
    quint64 configureGeneration = 0;
    bool running = false;
};

State& state()
{
    static State instance;
    return instance;
}

int timerMilliseconds(qint64 seconds)
{
    // Clamped in seconds before the multiplication: at most 2147483 s, about 24.8 days, so the
    // product 2147483000 still fits an int.
    return int(std::clamp<qint64>(seconds, 0, kMaximumTimerMilliseconds / 1000) * 1000);
}

void dropTimer()
{
    if (QTimer* old = state().timer) {
        old->stop();
        // Deferred deletion keeps the timer alive when this is reached from inside its own timeout
        // slot.
        old->deleteLater();
    }
    state().timer = nullptr;
}

} // namespace

Environment Environment::standard()
{
    return { [] { return QDateTime::currentDateTime(); }, [] { return ProfileManager::listAutoUpdateEnabled(); },
        [](Profile profile) -> QCoro::Task<void> { co_await profile.updateRemoteProfile(); } };
}

void setEnvironment(Environment environment)
{
    // The schedule goes with the old environment; no timer runs again until the next configure().
    dropTimer();
    state().environment = std::move(environment);
}

qint64 intervalSeconds(const Profile& profile)
{
    // 30 minutes give 1800 s; zero or a negative value gives 3600 s. Widening comes before the
    // multiplication, so a large value does not overflow an int.
    return profile.autoUpdateInterval <= 0 ? defaultIntervalSeconds : qint64(profile.autoUpdateInterval) * 60;
}

qint64 timerIntervalSeconds(const QList<Profile>& profiles)
{
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (const Profile& profile : profiles) {
        shortest = std::min(shortest, intervalSeconds(profile));
    }
    // Profiles with 5 and 60 minutes give 300 and 3600 s, and the shortest is raised to 900. An
    // empty list would leave the maximum value, so configure() returns before it gets here.
    return std::max(shortest, minimumTimerSeconds);
}

bool isDue(const Profile& profile, const QDateTime& now)
{
    // The limit is inclusive: with 60 minutes, a profile updated at 10:00 is due at 11:00 exactly.
    return !profile.lastUpdated || *profile.lastUpdated <= now.addSecs(-intervalSeconds(profile));
}

QDateTime firstFireDate(const QList<Profile>& profiles, const QDateTime& now)
{
    QDateTime earliest;
    for (const Profile& profile : profiles) {
        const QDateTime due = profile.lastUpdated ? profile.lastUpdated->addSecs(intervalSeconds(profile)) : now;
        if (!earliest.isValid() || due < earliest) {
            earliest = due;
        }
    }
    return !earliest.isValid() || earliest <= now ? now : earliest;
}

QTimer* timer() { return state().timer; }

QCoro::Task<void> configure()
{
    dropTimer();
    // Raised before the wait and compared after it. If a second call starts while the first waits
    // for its list, the first leaves without creating a timer.
    const quint64 generation = ++state().configureGeneration;
    const Environment environment = state().environment;
    const QList<Profile> profiles = co_await environment.listAutoUpdateEnabled();
    // A later configure replaces this one.
    if (generation != state().configureGeneration) {
        co_return;
    }
    if (profiles.isEmpty()) {
        co_return;
    }
    const qint64 interval = timerIntervalSeconds(profiles);
    const QDateTime now = environment.now();
    const qint64 untilFirst = now.msecsTo(firstFireDate(profiles, now));
    auto* next = new QTimer(QCoreApplication::instance());
    next->setObjectName(QStringLiteral("kelvra.profileUpdateTimer"));
    next->setSingleShot(true);
    QObject::connect(next, &QTimer::timeout, next, [next, interval] {
        // After the first fire, every interval.
        if (next->isSingleShot()) {
            // Clearing the flag makes the restarted timer repeat and keeps this branch from
            // running again for the same timer.
            next->setSingleShot(false);
            next->start(timerMilliseconds(interval));
        }
        runScheduledUpdate();
    });
    // Zero when a profile is already due, which fires on the next pass of the event loop.
    next->start(int(std::clamp<qint64>(untilFirst, 0, kMaximumTimerMilliseconds)));
    state().timer = next;
}

QCoro::Task<void> runScheduledUpdate()
{
    if (state().running) {
        kProfileUpdateTaskLog.info(QStringLiteral("profile update task still running; this tick is skipped"));
        co_return;
    }
    state().running = true;
    const Environment environment = state().environment;
    try {
        const QList<Profile> profiles = co_await environment.listAutoUpdateEnabled();
        co_await updateDueProfiles(profiles);
        // Logged even when single updates failed, because updateDueProfiles() catches those
        // itself. A failed listing goes to the catch below.
        kProfileUpdateTaskLog.info(QStringLiteral("profile update task succeed"));
    } catch (const std::exception& error) {
        kProfileUpdateTaskLog.error(QStringLiteral("profile update task failed: ") + describeError(error));
    }
    state().running = false;
}

QCoro::Task<void> updateDueProfiles(QList<Profile> profiles)
{
    // A copy, so that setEnvironment() during a download does not swap the functions in the middle
    // of a run.
    const Environment environment = state().environment;
    for (const Profile& profile : profiles) {
        if (!isDue(profile, environment.now())) {
            continue;
        }
        // Caught per profile, so that one failed download does not cost the others their turn.
        try {
            co_await environment.update(profile);
            kProfileUpdateTaskLog.info(QStringLiteral("Updated profile %1").arg(profile.name));
        } catch (const std::exception& error) {
            kProfileUpdateTaskLog.error(QStringLiteral("Update profile %1 failed: %2").arg(profile.name, describeError(error)));
        }
    }
}

} // namespace kelvra::ProfileUpdateTask
