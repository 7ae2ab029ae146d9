#pragma once
// The scheduled refresh of remote engine profiles that ask for it: one timer for all of
// them, firing first when the earliest is due and then every shortest interval (never more
// often than every 15 minutes); each tick downloads again the profiles that are due. Its
// only output besides the updates is lines in the log. Main thread only.

#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <functional>

class QTimer;

namespace kelvra::ProfileUpdateTask {

inline constexpr qint64 defaultIntervalSeconds = 3600;
inline constexpr qint64 minimumTimerSeconds = 900;

// What a run reads and does; tests replace it (a clock, a listing, the update).
struct Environment {
    std::function<QDateTime()> now;
    std::function<QCoro::Task<QList<Profile>>()> listAutoUpdateEnabled;
    std::function<QCoro::Task<void>(Profile)> update;

    static Environment standard();
};
void setEnvironment(Environment environment);

// Replaces the schedule from the current list of auto-update profiles: the old timer goes
// first, so a failed listing (thrown) or an empty list leaves none. Overlapping calls end
// with exactly the timer of the last one.
QCoro::Task<void> configure();
// One run: the list read afresh, the due profiles updated one after the other. A tick
// while a run is still going is skipped. Never throws.
QCoro::Task<void> runScheduledUpdate();
QCoro::Task<void> updateDueProfiles(QList<Profile> profiles);

// A profile's interval: its minutes in seconds, an hour for none.
qint64 intervalSeconds(const Profile& profile);
// The timer's interval for a list: the shortest, at least 15 minutes.
qint64 timerIntervalSeconds(const QList<Profile>& profiles);
// When the timer first fires: the earliest due date, `now` when that has passed. A profile
// never updated is due now.
QDateTime firstFireDate(const QList<Profile>& profiles, const QDateTime& now);
bool isDue(const Profile& profile, const QDateTime& now);

// The current timer, or null (tests).
QTimer* timer();

} // namespace kelvra::ProfileUpdateTask
