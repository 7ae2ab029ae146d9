/*
 * Checks the state that outlasts a run or is seen by several processes: preferences in a database,
 * settings in one JSON file per suite, and the tunnel state record. Values are mostly written
 * through one object and read through another, or straight from disk, so a value held only in
 * memory cannot pass for a stored one. Several cases expect to start from untouched storage, as
 * they check for defaults or absent values before setting anything.
 */
#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/SqliteDatabase.h"
#include "Library/storage/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(SharedPreferences, DefaultsRoundTripAndForeignValuesReadAsDefault)
{
    // Nothing has been set yet, so these are the built-in defaults.
    EXPECT_TRUE(SharedPreferences::showMenuBarExtra.get());
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), -1);
    EXPECT_TRUE(SharedPreferences::enabledDashboardCards.get().isEmpty());

    int notifications = 0;
    // The notifier outlives the case: the connection ends with it.
    QObject listening;
    QObject::connect(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed, &listening, [&](const QString& name) {
        // The signal carries the name of the preference that changed; other names must not add to
        // the count.
        if (name == QStringLiteral("selectedProfileID")) {
            ++notifications;
        }
    });
    test::await(SharedPreferences::selectedProfileID.setAsync(42));
    EXPECT_EQ(test::await(SharedPreferences::selectedProfileID.getAsync()), 42);
    // The signal may arrive after the awaited set has finished, so this waits for it instead of
    // comparing at once.
    EXPECT_TRUE(test::waitUntil([&] { return notifications == 1; }));

    // Quotes and a slash inside the text show that escaping in the stored form is undone on
    // reading.
    SharedPreferences::cachedUpdateInfo.set(QStringLiteral("{\"v\":\"1/2\"}"));
    EXPECT_EQ(SharedPreferences::cachedUpdateInfo.get(), QStringLiteral("{\"v\":\"1/2\"}"));
    SharedPreferences::dashboardCardOrder.set({ QStringLiteral("status"), QStringLiteral("profile") });
    EXPECT_EQ(SharedPreferences::dashboardCardOrder.get(), (QStringList { QStringLiteral("status"), QStringLiteral("profile") }));

    // Another program's connection sees the value; a value of the wrong type reads as the default.
    SqliteDatabase other(FilePath::sharedDirectory() + QStringLiteral("/kelvra.db"));
    EXPECT_EQ(other.query("SELECT value FROM preferences WHERE name = 'selectedProfileID'").first().value(0).toString(), QStringLiteral("42"));
    // The column holds JSON text, so this is a string where a number belongs. Reading -1 and not
    // 42 also shows that the getter notices a change made through another connection.
    other.query("UPDATE preferences SET value = '\"yes\"' WHERE name = 'selectedProfileID'");
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), -1);
    // Set to true first, so that the false below can only come from the default: a stored 1 is not
    // taken as true.
    SharedPreferences::startedByUser.set(true);
    other.query("UPDATE preferences SET value = '1' WHERE name = 'startedByUser'");
    EXPECT_FALSE(SharedPreferences::startedByUser.get());
}

TEST(UserDefaults, TypedValuesPersistPerSuiteAndWrongTypesReadAsAbsent)
{
    auto& standard = UserDefaults::standard();
    standard.set(QStringLiteral("kelvra_install_id"), QStringLiteral("ABC"));
    standard.set(QStringLiteral("count"), 3);
    standard.set(QStringLiteral("flag"), true);
    UserDefaults::suite(QStringLiteral("kelvra_region")).set(QStringLiteral("kelvra_selected_region_id"), QStringLiteral("de-1"));
    // Puts the values into the files before a second object reads them.
    standard.synchronize();
    UserDefaults::suite(QStringLiteral("kelvra_region")).synchronize();

    // A separate object on the same file, so its answers come from what was written and not from
    // the values held by standard.
    UserDefaults reopened(FilePath::settingsDirectory() + QStringLiteral("/standard.json"));
    EXPECT_EQ(reopened.string(QStringLiteral("kelvra_install_id")), QStringLiteral("ABC"));
    EXPECT_EQ(reopened.integer(QStringLiteral("count")), 3);
    EXPECT_EQ(reopened.boolean(QStringLiteral("flag")), true);
    // Nothing is converted between types: the number 3 is not read as "3", nor "ABC" as a flag.
    EXPECT_FALSE(reopened.string(QStringLiteral("count")).has_value());
    EXPECT_FALSE(reopened.boolean(QStringLiteral("kelvra_install_id")).has_value());
    // This key was set in another suite, which has its own file.
    EXPECT_FALSE(reopened.contains(QStringLiteral("kelvra_selected_region_id")));
    EXPECT_EQ(UserDefaults::suite(QStringLiteral("kelvra_region")).string(QStringLiteral("kelvra_selected_region_id")), QStringLiteral("de-1"));

    standard.remove(QStringLiteral("count"));
    EXPECT_FALSE(standard.integer(QStringLiteral("count")).has_value());
}

TEST(UserDefaults, ADamagedFileIsKeptAsideNotOverwritten)
{
    const QString path = FilePath::settingsDirectory() + QStringLiteral("/standard.json");
    const QByteArray damaged = "{\"kelvra_install_id\": \"ABC\", broken";
    // Has to be in place before standard() is first used here, so that loading meets the damaged
    // text.
    AtomicFile::write(path, damaged);

    auto& standard = UserDefaults::standard();
    // The pair before the damage looks readable, yet nothing is picked out of a file that does not
    // parse.
    EXPECT_FALSE(standard.string(QStringLiteral("kelvra_install_id")).has_value());
    standard.set(QStringLiteral("flag"), true);
    standard.synchronize();

    // The old bytes survive unchanged beside the path, while the path itself now holds a valid
    // file with the new value.
    EXPECT_EQ(AtomicFile::read(path + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(UserDefaults(path).boolean(QStringLiteral("flag")), true);
}

TEST(UserDefaults, WhatAKilledWriterLeftCostsNoWaitAndGoesAway)
{
    // A settings writer killed mid-write (as the kill test does) leaves its temporary file,
    // or an empty lock that every later writer waited 30 seconds for.
    const QString path = FilePath::settingsDirectory() + QStringLiteral("/kelvra_killed.json");
    // A valid file, so the case can also show that the cleaning leaves the real settings alone.
    AtomicFile::write(path, R"({"kept":"yes"})");
    const QString lock = path + QStringLiteral(".lock");
    const QString temporary = path + QStringLiteral(".Ab12Cd");
    const QString damaged = path + QStringLiteral(".damaged");
    for (const QString& name : { lock, temporary, damaged }) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The lock stays empty, as a killed writer leaves it; the other two get a lone brace,
        // which is not valid JSON.
        if (name != lock) {
            file.write("{");
        }
        // Backdated by six seconds, so the files are not brand new when the settings are opened.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-6), QFileDevice::FileModificationTime);
    }

    UserDefaults defaults(path);
    // Nothing has been set or synchronized yet, so opening alone must have removed the leftovers.
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(QFile::exists(damaged)) << "a file kept aside is no leftover";
    defaults.set(QStringLiteral("count"), 2);
    defaults.synchronize();
    // Writing the count must keep the value that was in the file before.
    EXPECT_EQ(UserDefaults(path).string(QStringLiteral("kept")), QStringLiteral("yes"));
    EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("count")), 2);

    // A temporary with no lock beside it goes too (the lock is only skipped when nothing is left).
    QFile alone(temporary);
    // Unlike the earlier leftovers this one keeps its fresh modification time, and it still has to
    // go.
    ASSERT_TRUE(alone.open(QIODevice::WriteOnly));
    alone.close();
    UserDefaults reopened(path);
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_FALSE(QFile::exists(lock));
}

TEST(UserDefaults, AChangeReachesTheFileSoonAlsoWhenAWorkerOpenedTheSuite)
{
    // The first use of a suite may come from blocking work on a pool thread.
    UserDefaults* suite = test::await(BlockingIO::run([] { return &UserDefaults::suite(QStringLiteral("kelvra_worker")); }));
    // No synchronize follows, so the write has to come by itself. A delayed write tied to the pool
    // thread that opened the suite would not come, as such a thread runs no event loop.
    suite->set(QStringLiteral("kelvra_selected_region_id"), QStringLiteral("nl-2"));

    const QString path = FilePath::settingsDirectory() + QStringLiteral("/kelvra_worker.json");
    // Read from disk: another QSettings of this process would share the unwritten values.
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(path) && AtomicFile::read(path).contains("nl-2"); }));
}

TEST(KelvraTunnelStateStore, RecordsRoundTripAndAccountStateClears)
{
    auto& store = KelvraTunnelStateStore::shared();
    EXPECT_FALSE(store.ownerID().has_value());
    EXPECT_THROW(store.setOwner(QStringLiteral("not-an-owner")), DomainError);
    const QString owner(64, QLatin1Char('a'));
    // Made after the refused owner, so it counts only the two calls below.
    QSignalSpy ownerSpy(&store, &KelvraTunnelStateStore::ownerChanged);
    store.setOwner(owner);
    // The same owner again is no change and must not signal, hence the count of 1.
    store.setOwner(owner);
    EXPECT_EQ(store.ownerID(), owner);
    EXPECT_EQ(ownerSpy.count(), 1);

    const KelvraPreparedProfile prepared { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("DE"), owner,
        QStringLiteral("0b7c…"), QString(64, QLatin1Char('0')), QStringLiteral("rev-1"), 1, false };
    store.setPrepared(prepared);
    store.setIntent(true);
    store.setApplied(KelvraAppliedTunnel { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("DE"), QStringLiteral("coreReady") });
    EXPECT_EQ(store.prepared(), prepared);
    EXPECT_TRUE(store.intent()->wantsRunning);
    EXPECT_EQ(store.applied()->state, QStringLiteral("coreReady"));
    // Only the user who owns the file may read or write it.
    EXPECT_EQ(test::posixMode(FilePath::sharedDirectory() + QStringLiteral("/kelvra_tunnel_state.json")), 0600);

    // Clears what was prepared and applied for the account; the owner and the intent stay.
    store.clearAccountState();
    EXPECT_FALSE(store.prepared().has_value());
    EXPECT_FALSE(store.applied().has_value());
    EXPECT_EQ(store.ownerID(), owner);
    EXPECT_TRUE(store.intent().has_value());
}

TEST(KelvraTunnelStateStore, JournalKeepsTheNewestLinesOldestFirst)
{
    auto& store = KelvraTunnelStateStore::shared();
    for (int i = 0; i < KelvraTunnelStateStore::kJournalLimit + 5; ++i) {
        store.appendJournalLine(QStringLiteral("line %1").arg(i));
    }
    const QStringList lines = store.journalLines();
    // Stops here on a wrong size, since first() and last() need a list that is not empty.
    ASSERT_EQ(lines.size(), KelvraTunnelStateStore::kJournalLimit);
    EXPECT_EQ(lines.first(), QStringLiteral("line 5"));
    EXPECT_EQ(lines.last(), QStringLiteral("line %1").arg(KelvraTunnelStateStore::kJournalLimit + 4));
}
