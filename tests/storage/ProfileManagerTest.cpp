/*
 * Stores, orders, updates and removes profile records through ProfileManager, and reads and writes
 * the configuration text through Profile itself. A record holds only a relative path to its
 * content, so most tests here create records without writing a file. The manager's calls come in
 * two forms: futures, which test::await waits for, and blocking ones, which the threads of the
 * concurrency test use. Ids are either reserved with nextID before create or chosen by create, and
 * both ways must draw from one sequence.
 */
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/storage/ProfileManager.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace kelvra;

namespace {

// Leaves id unset, so create has to choose one unless the test fills it in. The path comes from
// the name, so different names point to different files; no file is written here.
Profile localProfile(const QString& name, qint64 order = 0)
{
    Profile p;
    p.name = name;
    p.order = order;
    p.path = QStringLiteral("configs/%1.json").arg(name);
    return p;
}

} // namespace

TEST(ProfileManager, CreatesReadsUpdatesListsAndRemoves)
{
    // Reserving an id stores no record. The create below must keep this id, and later ids must lie
    // above it.
    const qint64 reserved = test::await(ProfileManager::nextID());
    Profile first = localProfile(QStringLiteral("first"), 2);
    first.id = reserved;
    first = test::await(ProfileManager::create(first));
    EXPECT_EQ(first.id, reserved);

    Profile remote = localProfile(QStringLiteral("remote"), 1);
    remote.type = ProfileType::remote;
    remote.remoteURL = QStringLiteral("https://example.invalid/p.json");
    remote.autoUpdate = true;
    remote.autoUpdateInterval = 60;
    remote.lastUpdated = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    remote = test::await(ProfileManager::create(remote));
    EXPECT_GT(*remote.id, reserved);

    EXPECT_EQ(test::await(ProfileManager::get(*remote.id)), remote);
    // get is overloaded: a number looks up by id, a string by name. A miss gives an empty
    // optional, not an exception.
    EXPECT_EQ(test::await(ProfileManager::get(QStringLiteral("first")))->id, reserved);
    EXPECT_FALSE(test::await(ProfileManager::get(QStringLiteral("absent"))).has_value());

    const auto all = test::await(ProfileManager::list());
    // Stops the test here on a wrong size, since all[0] would be out of range in an empty list.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, QStringLiteral("remote")); // ordered by `order`
    EXPECT_EQ(test::await(ProfileManager::listAutoUpdateEnabled()).size(), 1);

    remote.name = QStringLiteral("renamed");
    test::await(ProfileManager::update(remote));
    EXPECT_EQ(test::await(ProfileManager::get(*remote.id))->name, QStringLiteral("renamed"));

    test::await(ProfileManager::remove(*first.id));
    EXPECT_FALSE(test::await(ProfileManager::get(*first.id)).has_value());
    // Updating a removed profile is an error, not a silent success.
    EXPECT_THROW(test::await(ProfileManager::update(first)), DomainError);
    // A removed id is never handed out again.
    EXPECT_GT(test::await(ProfileManager::nextID()), *remote.id);
}

TEST(ProfileManager, ConcurrentCreationsNeverShareAnId)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::set<qint64> ids;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the thread runs. The objects captured by
        // reference outlive the threads, which are joined before the checks.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                Profile p = localProfile(QStringLiteral("p%1_%2").arg(t).arg(i));
                // Even rounds reserve an id first, odd rounds let create choose, so both ways of
                // drawing an id compete with each other.
                if (i % 2 == 0) {
                    p.id = ProfileManager::blocking::nextID();
                }
                const qint64 id = *ProfileManager::blocking::create(p).id;
                // Locked only after create has returned: the mutex guards the set, while the
                // creations themselves still run side by side.
                std::lock_guard lock(mutex);
                ids.insert(id);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The set drops duplicates, so one shared id among the 8 * 10 creations would leave fewer than
    // 80.
    EXPECT_EQ(ids.size(), size_t(kThreads * kEach));
    EXPECT_EQ(ProfileManager::blocking::list().size(), kThreads * kEach);
}

TEST(ProfileManager, ContentIsReadAndWrittenInsideItsDirectoryOnly)
{
    Profile p = localProfile(QStringLiteral("content"));
    test::await(p.writeAsync(QStringLiteral("{\"log\":{}}")));
    EXPECT_EQ(test::await(p.readAsync()), QStringLiteral("{\"log\":{}}"));
    EXPECT_TRUE(QFile::exists(FilePath::sharedDirectory() + QStringLiteral("/configs/content.json")));

    // A step upwards, an absolute path and an empty path. The error must come from the path check,
    // whether or not such a file exists.
    for (const QString& bad : { QStringLiteral("../escape.json"), QStringLiteral("/etc/passwd"), QString() }) {
        Profile evil = p;
        evil.path = bad;
        EXPECT_THROW(evil.read(), DomainError) << bad.toStdString();
    }
}

TEST(ProfileManager, AListIsStoredWholeOrNotAtAll)
{
    // The checks below compare the whole list, so it has to start out empty.
    for (const Profile& stored : test::await(ProfileManager::list())) {
        test::await(ProfileManager::remove(*stored.id));
    }
    QList<Profile> profiles;
    for (const QString& name : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }) {
        profiles.append(test::await(ProfileManager::create(localProfile(name))));
    }
    for (qsizetype index = 0; index < profiles.size(); ++index) {
        // Reverses the order: with three profiles a gets 2, b gets 1 and c gets 0, so the list
        // must come back as c, b, a.
        profiles[index].order = profiles.size() - 1 - index;
    }
    test::await(ProfileManager::update(profiles));
    QStringList names;
    for (const Profile& stored : test::await(ProfileManager::list())) {
        names.append(stored.name);
    }
    EXPECT_EQ(names, (QStringList { QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a") }));

    // One profile gone: the others keep what was stored before.
    QList<Profile> changed = profiles;
    for (Profile& profile : changed) {
        // No stored profile has order 7, so any part of the failed update that was kept would be
        // visible.
        profile.order = 7;
    }
    // Removes b, the middle one, so the failing entry has a valid one on either side. An update
    // that stored entries one by one would leave a changed before it failed at b.
    test::await(ProfileManager::remove(*profiles[1].id));
    EXPECT_THROW(test::await(ProfileManager::update(changed)), DomainError);
    EXPECT_EQ(test::await(ProfileManager::get(*profiles[0].id))->order, 2);
    EXPECT_EQ(test::await(ProfileManager::get(*profiles[2].id))->order, 0);

    test::await(ProfileManager::remove(QList<Profile> { profiles[0], profiles[2] }));
    EXPECT_TRUE(test::await(ProfileManager::list()).isEmpty());
}
