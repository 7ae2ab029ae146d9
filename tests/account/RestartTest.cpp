// A session kept in the real Secret Service and the user defaults survives a restart of
// the program: a second process of this test binary restores it.

#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "Library/core/AtomicFile.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"

#include "tests/support/ScriptedTunnelControl.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Given to the store as a task that has nothing to do and completes as soon as it is run.
QCoro::Task<void> nothingToRemove() { co_return; }

} // namespace

TEST(AccountRestart, SessionSurvivesARestart)
{
    if (qEnvironmentVariableIsEmpty("KELVRA_IN_TEST_SESSION")) {
        GTEST_SKIP() << "needs the private keyring of scripts/with-test-session";
    }
    // The restarted child runs inside this lock; it must not take it again.
    RealKeyringLock keyring;
    SecretStore::useKeychainBackend();
    FixtureServer server;
    // Set in the process environment before the client is built. The child inherits it through
    // systemEnvironment() and so talks to this same server.
    qputenv("KELVRA_API_BASE", server.baseUrl().toString().toUtf8());
    // Removes a session left by an earlier run, so that the one found later can only come from the
    // sign-in below.
    KelvraAuthStorage::clear();
    server.on("POST", QStringLiteral("/api/v2/auth/verify-code"), FixtureResponse::json(200, R"({"session_token":"restart-token","email":"ann@example.com"})"));
    server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"email":"ann@example.com","device_limit":4,"devices":[{"install_id":"A"}]})"));

    KelvraApiClient client;
    ScriptedTunnelControl tunnel;
    KelvraAccountStore store({ client, tunnel, nothingToRemove });
    // Lets the store finish its own restore first, so that it cannot overlap with the sign-in.
    ASSERT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    await(store.verifyCode(QStringLiteral("ann@example.com"), QStringLiteral("5555")));
    // Waits for the single account request that follows the sign-in. A later second request is
    // then the child's.
    ASSERT_TRUE(waitUntil([&] { return server.count(kAccountPath) == 1; }));
    // Writes pending defaults out now, since another process cannot see values still held in
    // memory here.
    UserDefaults::standard().synchronize();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_RESTART_HOME"), home());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=AccountRestart.ChildRestoresTheSession") });
    // Allows a minute for the child to start, restore and exit before the test gives up.
    ASSERT_TRUE(child.waitForFinished(60000));
    // A skipped test also exits with 0, so the request count below is what shows that the child
    // really restored the session.
    EXPECT_EQ(child.exitCode(), 0);

    ASSERT_EQ(server.count(kAccountPath), 2);
    // The child was never told the token, so finding it in its request shows that it was read from
    // the keyring.
    EXPECT_EQ(server.requests(kAccountPath).at(1).header("Authorization"), "Bearer restart-token");
    const QByteArray journal = AtomicFile::read(KelvraDiagnosticsJournal::filePath());
    EXPECT_TRUE(journal.contains("[auth] Restore session success"));

    // Signing out also leaves the keyring without this test's session.
    await(store.signOut());
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
}

// Runs only as the second process of the test above.
TEST(AccountRestart, ChildRestoresTheSession)
{
    const QString parentHome = qEnvironmentVariable("KELVRA_RESTART_HOME");
    // The variable is set by the parent alone, so in an ordinary run of the whole binary this test
    // is skipped.
    if (parentHome.isEmpty()) {
        GTEST_SKIP() << "the restarted process of AccountRestart.SessionSurvivesARestart";
    }
    // Must come before the store is built, so that it looks in the parent's home and not in one of
    // its own.
    qputenv("KELVRA_HOME", parentHome.toUtf8());
    SecretStore::useKeychainBackend();
    KelvraApiClient client;
    ScriptedTunnelControl tunnel;
    KelvraAccountStore store({ client, tunnel, nothingToRemove });
    // The session is already there right after construction, before the restore has been waited
    // for.
    ASSERT_TRUE(store.session());
    EXPECT_EQ(store.session()->token, QStringLiteral("restart-token"));
    ASSERT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    EXPECT_EQ(store.session()->email, QStringLiteral("ann@example.com"));
    // The limit of 4 and the single device match the account answer of the parent's server.
    EXPECT_EQ(store.deviceLimit(), 4);
    EXPECT_EQ(store.devices().size(), 1);
}
