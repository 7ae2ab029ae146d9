// The scheduled refresh of remote profiles: the schedule it computes with a test clock, and
// runs against the loopback fixture server, with the content files and log lines they leave.

#include "ApplicationLibrary/profiles/ProfileUpdateTask.h"
#include "Library/core/AtomicFile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/RemoteProfileDownload.h"
#include "standins/FixtureServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// A fixed moment, in UTC so that no local clock change can shift the sums below. It is also the
// default last update in remote(), which makes such a profile fresh at this time.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
const QByteArray kGood = R"({"outbounds":[{"type":"direct","tag":"direct"}]})";

// Builds a remote profile with automatic updates on, without storing it. Pass std::nullopt as
// lastUpdated for one that was never updated. The path comes from the name, so profiles stored in
// the same test need different names to keep their content files apart.
Profile remote(const QString& name, qint32 minutes, std::optional<QDateTime> lastUpdated = kNow)
{
    Profile profile;
    profile.name = name;
    profile.type = ProfileType::remote;
    profile.autoUpdate = true;
    profile.autoUpdateInterval = minutes;
    profile.lastUpdated = lastUpdated;
    profile.path = name + QStringLiteral(".json");
    return profile;
}

// The real listing and update with a test clock.
void useClock(QDateTime now)
{
    ProfileUpdateTask::Environment environment = ProfileUpdateTask::Environment::standard();
    // The time is captured by value, so the clock stands still for the whole run, however long the
    // downloads take.
    environment.now = [now] { return now; };
    ProfileUpdateTask::setEnvironment(environment);
}

TEST(ProfileUpdateTaskTest, TimerIntervalAndFirstFire)
{
    using namespace ProfileUpdateTask;
    // The shortest interval sets the timer: of 60 and 1440 minutes, 60 gives 60 · 60 = 3600
    // seconds. Five minutes would be 300 seconds but is raised to the least allowed, 900. An
    // interval of 0 counts as 60 minutes.
    EXPECT_EQ(timerIntervalSeconds({ remote(QStringLiteral("a"), 60), remote(QStringLiteral("b"), 1440) }), 3600);
    EXPECT_EQ(timerIntervalSeconds({ remote(QStringLiteral("a"), 5) }), 900);
    EXPECT_EQ(timerIntervalSeconds({ remote(QStringLiteral("a"), 0) }), 3600);
    // Computed in 64 bits: the largest interval does not wrap.
    EXPECT_EQ(intervalSeconds(remote(QStringLiteral("a"), std::numeric_limits<qint32>::max())), qint64(std::numeric_limits<qint32>::max()) * 60);

    // Updated 10 minutes ago with an interval of 60 leaves 50 minutes. When the last update is two
    // hours old the due time lies in the past, and the result is now, not that earlier moment.
    // With two profiles the earlier date wins: 50 against 20 minutes gives 20.
    EXPECT_EQ(firstFireDate({ remote(QStringLiteral("a"), 60, kNow.addSecs(-600)) }, kNow), kNow.addSecs(50 * 60));
    EXPECT_EQ(firstFireDate({ remote(QStringLiteral("a"), 60, kNow.addSecs(-7200)) }, kNow), kNow);
    EXPECT_EQ(firstFireDate({ remote(QStringLiteral("a"), 60, kNow.addSecs(-600)), remote(QStringLiteral("b"), 30, kNow.addSecs(-600)) }, kNow),
        kNow.addSecs(20 * 60));
    // Never updated: due now.
    EXPECT_EQ(firstFireDate({ remote(QStringLiteral("a"), 60, std::nullopt) }, kNow), kNow);
    EXPECT_TRUE(isDue(remote(QStringLiteral("a"), 60, std::nullopt), kNow));
    EXPECT_TRUE(isDue(remote(QStringLiteral("a"), 60, kNow.addSecs(-3600)), kNow)) << "exactly one interval old is due";
    EXPECT_FALSE(isDue(remote(QStringLiteral("a"), 60, kNow.addSecs(-3599)), kNow));
}

TEST(ProfileUpdateTaskTest, ConfigureMakesOneTimerOrNone)
{
    // The real time is used here because the remaining time of a QTimer runs against the real
    // clock, and the profile's last update below is taken from it too.
    useClock(QDateTime::currentDateTime());
    await(ProfileUpdateTask::configure());
    EXPECT_EQ(ProfileUpdateTask::timer(), nullptr) << "no profiles, no timer";

    await(ProfileManager::create(remote(QStringLiteral("fresh"), 60, QDateTime::currentDateTime().addSecs(-600))));
    // Deliberately not awaited, so that two configurations can overlap; together they must still
    // leave a single timer.
    ProfileUpdateTask::configure();
    await(ProfileUpdateTask::configure());
    QTimer* timer = ProfileUpdateTask::timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    // Updated 10 minutes ago with an interval of 60 leaves 50 minutes, or 3,000,000 ms. The
    // tolerance of 5 seconds covers the time the test itself takes.
    EXPECT_NEAR(timer->remainingTime(), 50 * 60 * 1000, 5000);
    const QList<QTimer*> timers = QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("kelvra.profileUpdateTimer"));
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests made outside a running event loop.
    // They are sent by hand, so that a replaced timer waiting for deletion is not counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("kelvra.profileUpdateTimer")).size(), 1);
}

TEST(ProfileUpdateTaskTest, ARunUpdatesTheDueProfilesAndAFailureDoesNotStopIt)
{
    FixtureServer server;
    // Three outcomes are served: an HTTP error, a usable configuration, and a body that is
    // well-formed JSON but no valid configuration, which has to be caught by the check after the
    // download.
    server.on("GET", QStringLiteral("/broken.json"), FixtureResponse::text(500, "no"));
    server.on("GET", QStringLiteral("/good.json"), FixtureResponse::json(200, kGood));
    server.on("GET", QStringLiteral("/invalid.json"), FixtureResponse::json(200, "{\"outbounds\": 3}"));
    const QString base = server.baseUrl().toString();

    // With intervals of 3600 seconds, Broken and Invalid are 7200 seconds old and due, Good was
    // never updated and is due, and Fresh is 60 seconds old and is not.
    Profile broken = remote(QStringLiteral("Broken"), 60, kNow.addSecs(-7200));
    broken.remoteURL = base + QStringLiteral("/broken.json");
    Profile good = remote(QStringLiteral("Good"), 60, std::nullopt);
    good.remoteURL = base + QStringLiteral("/good.json");
    Profile fresh = remote(QStringLiteral("Fresh"), 60, kNow.addSecs(-60));
    fresh.remoteURL = base + QStringLiteral("/good.json");
    Profile invalid = remote(QStringLiteral("Invalid"), 60, kNow.addSecs(-7200));
    invalid.remoteURL = base + QStringLiteral("/invalid.json");
    // The returned copies replace the originals because they carry the ids that the later lookups
    // dereference.
    broken = await(ProfileManager::create(broken));
    good = await(ProfileManager::create(good));
    fresh = await(ProfileManager::create(fresh));
    invalid = await(ProfileManager::create(invalid));
    // Known old content lets the end of the test tell an untouched file from one that was emptied
    // or overwritten.
    broken.write(QStringLiteral("old broken"));
    invalid.write(QStringLiteral("old invalid"));

    useClock(kNow);
    // The capture must begin before the run, since the log lines are the evidence for each
    // profile's outcome.
    StderrCapture capture;
    await(ProfileUpdateTask::runScheduledUpdate());
    const QString log = capture.lines().join(QLatin1Char('\n'));

    EXPECT_TRUE(log.contains(QStringLiteral("Update profile Broken failed: The profile's server answered 500.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Updated profile Good")));
    EXPECT_TRUE(log.contains(QStringLiteral("Update profile Invalid failed: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("profile Fresh")));
    EXPECT_TRUE(log.contains(QStringLiteral("profile update task succeed")));
    // Good and Fresh share this address, so a single request shows that just one of them was
    // fetched.
    EXPECT_EQ(server.count(QStringLiteral("/good.json")), 1) << "the fresh profile is not due";

    EXPECT_EQ(good.read(), QString::fromUtf8(kGood));
    // Readable and writable by the owner alone, because a configuration may hold credentials.
    EXPECT_EQ(posixMode(good.contentPath()), 0600);
    // Good started without a date, so any value here comes from this run.
    EXPECT_TRUE(await(ProfileManager::get(*good.id))->lastUpdated.has_value());
    // A failed download or check touches nothing stored.
    EXPECT_EQ(broken.read(), QStringLiteral("old broken"));
    EXPECT_EQ(invalid.read(), QStringLiteral("old invalid"));
    EXPECT_EQ(await(ProfileManager::get(*broken.id))->lastUpdated, broken.lastUpdated);
}

TEST(ProfileUpdateTaskTest, OnlyHttpsOrLoopbackAndAtMostEightMebibytes)
{
    EXPECT_TRUE(RemoteProfileDownload::isAllowed(QUrl(QStringLiteral("https://example.com/p.json"))));
    EXPECT_TRUE(RemoteProfileDownload::isAllowed(QUrl(QStringLiteral("http://127.0.0.1:8080/p.json"))));
    EXPECT_TRUE(RemoteProfileDownload::isAllowed(QUrl(QStringLiteral("http://[::1]/p.json"))));
    EXPECT_FALSE(RemoteProfileDownload::isAllowed(QUrl(QStringLiteral("http://example.com/p.json"))));
    EXPECT_FALSE(RemoteProfileDownload::isAllowed(QUrl(QStringLiteral("file:///etc/passwd"))));

    FixtureServer server;
    // One byte over the limit, with status 200, so that the size is the reason for the refusal.
    server.on("GET", QStringLiteral("/huge.json"), FixtureResponse::json(200, QByteArray(RemoteProfileDownload::maximumSize + 1, ' ')));
    try {
        await(RemoteProfileDownload::fetch(QUrl(server.baseUrl().toString() + QStringLiteral("/huge.json"))));
        // Reached only if fetch() returned. The text check below then tells the size error from
        // other failures, such as a lost connection, which would also throw.
        ADD_FAILURE() << "a body over the limit was accepted";
    } catch (const std::exception& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("8 MiB")), -1) << error.what();
    }
}

} // namespace
} // namespace kelvra::test
