// The account store end to end against the fixture server: sign-in, restore, sign-out,
// devices and account deletion, with the journal lines they write.

#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "Library/core/AsyncMutex.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// The answer the cases below read back as two devices and a limit of 5. Its email differs from the
// one a restore case stores, so a merge shows; the ids OTHER and SECOND are the ones the device
// removals name.
const QByteArray kAccount = R"({"email":"ann@example.com","device_limit":5,"devices":[
    {"install_id":"OTHER","device_name":"Laptop","app_version":"1.0+1"},{"install_id":"SECOND","device_name":"Desk"}]})";

// Stands in for the parts built on top of the account (tunnel control, region manager,
// profile importer): records what the store asked of them, in order. The store is made on
// first use, after the test stored what it should find.
struct PartsAbove {
    // The tunnel door, noting each stop of every tunnel.
    struct Tunnel : ScriptedTunnelControl {
        // Only binds the reference, because it runs while PartsAbove itself is still being built.
        explicit Tunnel(PartsAbove& parts) : parts(parts) {}
        QCoro::Task<void> stopAll() override
        {
            // Noted before anything can suspend, so the place in `events` tells when the stop was
            // asked for, not when it ended.
            parts.events.append(QStringLiteral("stopAll"));
            // Runs in the middle of the store's operation, so a case can look at or change the
            // state at exactly this step. Calling an empty std::function would throw, hence the
            // check.
            if (parts.onStopAll) {
                parts.onStopAll();
            }
            co_await ScriptedTunnelControl::stopAll();
        }
        PartsAbove& parts;
    };

    explicit PartsAbove(ServiceFixture& fixture) : fixture(fixture) {}

    KelvraAccountStore& store()
    {
        // Making the store begins the restore at once, so a case has to save its session and
        // script the account answer before the first call here.
        if (!m_store) {
            // The callback only notes that the removal was asked for. The co_return makes the
            // lambda a coroutine, which it must be to return a Task without awaiting anything.
            m_store = std::make_unique<KelvraAccountStore>(KelvraAccountStore::Environment { fixture.client, tunnel, [this]() -> QCoro::Task<void> {
                events.append(QStringLiteral("removeProfile"));
                co_return;
            } });
            // Both connections have no context object and last as long as the store. They write to
            // `events` through `this`, so the store must not outlive this struct.
            QObject::connect(m_store.get(), &KelvraAccountStore::accountChanged, [this] { events.append(QStringLiteral("resetRegions")); });
            QObject::connect(m_store.get(), &KelvraAccountStore::signedIn, [this] { events.append(QStringLiteral("refreshRegions")); });
        }
        return *m_store;
    }
    // As the program's exit does.
    void destroyStore() { m_store.reset(); }

    ServiceFixture& fixture;
    QStringList events;
    // Optional hook, set by cases that need to act or check while the store stops the tunnels.
    std::function<void()> onStopAll;
    Tunnel tunnel { *this };

private:
    // Declared last and so destroyed first: the tunnel, the event list and the hook still exist
    // while the store is taken down.
    std::unique_ptr<KelvraAccountStore> m_store;
};

// Puts a session where the store will find it when made. The ASSERT leaves only this helper, so
// after a failed save the case is marked failed but still runs on. An `expiresAt` of nullopt
// stores a session without an expiry.
void storeSession(const QString& token, const QString& email, const std::optional<QDateTime>& expiresAt)
{
    ASSERT_TRUE(KelvraAuthStorage::save({ token, email, expiresAt }));
}

// The owner id of a signed-in account is worked out from its token alone, so a new token means a
// new owner even for the same email.
QString ownerOf(const QString& token) { return Sha256::hex(token.toUtf8()); }
// The owner while nobody is signed in. The prefix goes into the hash, so the result is not the
// plain hash of the install id.
QString installationOwner() { return Sha256::hex((QStringLiteral("installation:") + KelvraInstallId::value()).toUtf8()); }

// Makes the store and runs the event loop until its restore has ended, whatever the outcome. It
// uses EXPECT because ASSERT cannot be used in a function that returns a value.
KelvraAccountStore& restoredStore(PartsAbove& parts)
{
    KelvraAccountStore& store = parts.store();
    EXPECT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    return store;
}

// Whole seconds, as the stored session keeps them; "now" is read once, or its milliseconds
// could be those of the next second.
QDateTime inOneDay()
{
    // For example 10:00:00.750 today gives 10:00:00.750 tomorrow, less 750 ms: 10:00:00.000.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addDays(1).addMSecs(-now.time().msec());
}

// Keeps the lines whose tag is [auth] or [storage], in journal order, so that lines from other
// parts do not disturb the exact comparisons. A finished restore has usually put its lines first,
// which is why some cases skip them with mid().
QStringList authEntries()
{
    QStringList entries;
    for (const QString& entry : journalEntries()) {
        if (entry.startsWith(QStringLiteral("[auth]")) || entry.startsWith(QStringLiteral("[storage]"))) {
            entries.append(entry);
        }
    }
    return entries;
}

} // namespace

// Follows a sign-in from the signed-out state: ask for a code, verify it, stop the tunnels, save
// and publish the session, then load the devices and regions. The hook and the event list together
// pin that order.
TEST(AccountStore, SignInByEmailCode)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    const QDateTime expiry = inOneDay();
    fixture.server.on("POST", kRequestCodePath, FixtureResponse::json(200, "{}"));
    // The expiry is spliced into the raw JSON text as ISO 8601 without milliseconds, which is why
    // it has to be a whole second to compare equal later.
    fixture.server.on("POST", kVerifyCodePath,
        FixtureResponse::json(200,
            QByteArray(R"({"session_token":"tok-ann","user":{"email":"ann@example.com"},"session_expires_at":")")
                + expiry.toString(Qt::ISODate).toUtf8() + "\"}"));
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
    // The tunnels must be stopped while nothing is saved yet. Were the session saved first, load()
    // would already return it here.
    parts.onStopAll = [] { EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt) << "stopped after the session was saved"; };

    KelvraAccountStore& store = restoredStore(parts);
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), installationOwner());
    // The generation identifies the current sign-in. Work that was begun under one generation is
    // cancelled when it changes, as later cases show.
    const QUuid before = store.generation();

    await(store.requestEmailCode(QStringLiteral(" ann@example.com ")));
    // Asking for a code changes no account, so work in progress is left alone.
    EXPECT_EQ(store.generation(), before);
    await(store.verifyCode(QStringLiteral("ann@example.com"), QStringLiteral(" 424242 ")));

    EXPECT_NE(store.generation(), before);
    ASSERT_TRUE(store.session());
    EXPECT_EQ(store.session()->token, QStringLiteral("tok-ann"));
    EXPECT_EQ(store.session()->email, QStringLiteral("ann@example.com"));
    // The saved and the published session have to agree in token, email and expiry, or the next
    // start would restore something else.
    EXPECT_EQ(KelvraAuthStorage::load(), store.session());
    EXPECT_EQ(store.accountOwnerID(), ownerOf(QStringLiteral("tok-ann")));
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), ownerOf(QStringLiteral("tok-ann")));
    // The code was given as " 424242 " and arrives without its spaces.
    EXPECT_EQ(jsonBody(fixture.server.requests(kVerifyCodePath).at(0))["code"], "424242");

    // The devices and then the regions of the new account load after the sign-in.
    ASSERT_TRUE(waitUntil([&] { return parts.events.contains(QStringLiteral("refreshRegions")); }));
    // Read only after the wait: verifyCode() returns before the devices need to be there, and
    // refreshRegions comes after them.
    EXPECT_EQ(store.devices().size(), 2);
    EXPECT_EQ(store.deviceLimit(), 5);
    EXPECT_EQ(fixture.server.requests(kAccountPath).at(0).header("Authorization"), "Bearer tok-ann");
    // No removeProfile here: signing in from the signed-out state stops the tunnels but asks for
    // no profile removal.
    EXPECT_EQ(parts.events, (QStringList { "stopAll", "resetRegions", "refreshRegions" }));
    EXPECT_EQ(authEntries(),
        // The journal's credential rule takes "session:" for a credential, even in its own event.
        (QStringList { "[auth] Restore session start", "[auth] Restore session=[redacted] stored session", "[auth] Request email code start",
            "[auth] Request email code success", "[auth] Verify code start", "[auth] Verify code success" }));
}

// A refused request or code leaves the generation, the session and the tunnels as they were.
// Stopping the tunnels before the service accepted the code would show up as an event.
TEST(AccountStore, WrongCodeCancelsNothing)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    // The two refusals carry their reason under different keys, "message" and "detail"; both have
    // to reach the error text and the journal.
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(400, R"({"message":"Invalid or expired code"})"));
    fixture.server.on("POST", kRequestCodePath, FixtureResponse::json(429, R"({"detail":"Too many requests"})"));
    KelvraAccountStore& store = restoredStore(parts);
    const QUuid before = store.generation();

    const auto requestError = as<KelvraApiException>(failureOf(store.requestEmailCode(QStringLiteral("a@b.io"))));
    ASSERT_TRUE(requestError);
    EXPECT_EQ(requestError->statusCode(), 429);
    const auto error = as<KelvraApiException>(failureOf(store.verifyCode(QStringLiteral("a@b.io"), QStringLiteral("1111"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Invalid or expired code"));
    EXPECT_EQ(store.generation(), before);
    EXPECT_FALSE(store.session());
    EXPECT_TRUE(parts.events.isEmpty());
    // Skips the two lines the restore wrote before the requests.
    EXPECT_EQ(authEntries().mid(2),
        (QStringList { "[auth] Request email code start", "[auth] Request email code fail: Too many requests", "[auth] Verify code start",
            "[auth] Verify code fail: Invalid or expired code" }));
}

// With `true` the fixture leaves the store unable to save a session. Both calls have to find that
// out before they ask the service, since a code that was accepted but could not be kept would be
// lost to the user.
TEST(AccountStore, WithoutAUsableKeyringSignInFailsBeforeTheCodeIsSentOrSpent)
{
    ServiceFixture fixture(true);
    PartsAbove parts(fixture);
    KelvraAccountStore& store = restoredStore(parts);
    const QUuid before = store.generation();
    // The elements of a braced list are evaluated from left to right, so the code request has
    // failed before the verification starts.
    for (auto error : { failureOf(store.requestEmailCode(QStringLiteral("a@b.io"))),
             failureOf(store.verifyCode(QStringLiteral("a@b.io"), QStringLiteral("1111"))) }) {
        const auto keychain = as<DomainError>(error);
        ASSERT_TRUE(keychain);
        EXPECT_EQ(keychain->domain(), QStringLiteral("KelvraKeychain"));
        EXPECT_EQ(keychain->description(), QStringLiteral("Unable to securely save the account session"));
    }
    // Nothing reached the server: no code was sent, and none was used up.
    EXPECT_TRUE(fixture.server.requests().isEmpty());
    EXPECT_EQ(store.generation(), before);
    EXPECT_TRUE(parts.events.isEmpty());
    EXPECT_TRUE(authEntries().contains(QStringLiteral("[auth] Verify code fail: Unable to securely save the account session")));
}

// The other half of the saving rule: here the check before the request passes and the save itself
// fails. That works because the tunnels are stopped between the service's acceptance and the save,
// which gives the hook its moment.
TEST(AccountStore, SessionThatCannotBeSavedAfterAcceptanceIsNotPublished)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"tok"})"));
    KelvraAccountStore& store = restoredStore(parts);
    // The keyring goes away while the tunnels stop.
    parts.onStopAll = [] { SecretStore::useInMemoryBackend(true); };
    const auto error = as<DomainError>(failureOf(store.verifyCode(QStringLiteral("a@b.io"), QStringLiteral("1111"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->description(), QStringLiteral("Unable to securely save the account session"));
    // A session that is not in storage must not be shown as signed in.
    EXPECT_FALSE(store.session());
    // The tunnels are already stopped by then, but neither the reset nor the refresh of the
    // regions follows, because the account did not change.
    EXPECT_EQ(parts.events, QStringList { "stopAll" });
}

// The service's answer updates the email, while the token and the expiry stay those of the stored
// session, as the answer holds neither.
TEST(AccountStore, RestoreMergesTheAccountIntoTheStoredSession)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    const QDateTime expiry = inOneDay();
    storeSession(QStringLiteral("stored-token"), QStringLiteral("old@example.com"), expiry);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));

    // Not restoredStore(): that would run the event loop until the answer came, and the state
    // before it could not be seen.
    KelvraAccountStore& store = parts.store();
    // The first reader sees the cached session before the service answered.
    ASSERT_TRUE(store.session());
    EXPECT_FALSE(store.sessionRestored());
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), ownerOf(QStringLiteral("stored-token")));

    ASSERT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    EXPECT_EQ(store.session(), (AuthSession { "stored-token", "ann@example.com", expiry }));
    EXPECT_EQ(KelvraAuthStorage::load(), store.session());
    EXPECT_EQ(store.devices().size(), 2);
    EXPECT_EQ(store.deviceLimit(), 5);
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), ownerOf(QStringLiteral("stored-token")));
    // The token is the same, so the owner is the same: no region reset, no stop and no profile
    // removal.
    EXPECT_TRUE(parts.events.isEmpty());
    EXPECT_EQ(authEntries(), (QStringList { "[auth] Restore session start", "[auth] Restore session success" }));
}

// A 401 is the service's word that the session no longer holds, so it is cleared from memory and
// storage. Being unable to reach the service, in the next case, is treated differently.
TEST(AccountStore, RestoreAnsweredUnauthorizedSignsOut)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("revoked"), QStringLiteral("a@b.io"), std::nullopt);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(401, R"({"message":"Session revoked"})"));
    KelvraAccountStore& store = restoredStore(parts);
    EXPECT_FALSE(store.session());
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), installationOwner());
    // The reverse of a sign-in's order: the account change is announced first, and the stop and
    // the profile removal follow.
    EXPECT_EQ(parts.events, (QStringList { "resetRegions", "stopAll", "removeProfile" }));
    EXPECT_EQ(authEntries(), (QStringList { "[auth] Restore session start", "[auth] Restore session fail: unauthorized" }));
}

TEST(AccountStore, RestoreWithoutNetworkKeepsTheCachedSession)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    // Takes a port the system has just handed out and closes it again, so that connecting is
    // refused at once instead of running into a timeout.
    quint16 closedPort = 0;
    {
        FixtureServer gone;
        closedPort = gone.port();
    }
    // Has to be set before the store is made, because making it sends the restore's request.
    qputenv("KELVRA_API_BASE", QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort));
    storeSession(QStringLiteral("stored-token"), QStringLiteral("a@b.io"), std::nullopt);
    KelvraAccountStore& store = restoredStore(parts);
    // Being offline says nothing about the session, so it stays exactly as stored, and the restore
    // still counts as a success in the journal.
    EXPECT_EQ(store.session(), (AuthSession { "stored-token", "a@b.io", std::nullopt }));
    EXPECT_TRUE(store.devices().isEmpty());
    // The limit before any account answer; an answer with kAccount would have made it 5.
    EXPECT_EQ(store.deviceLimit(), 3);
    const QStringList entries = authEntries();
    ASSERT_EQ(entries.size(), 3);
    // Compares only the beginning, since more text may follow the reason.
    EXPECT_TRUE(entries[1].startsWith(QStringLiteral("[auth] Restore account network fail: Could not connect to the server.")));
    EXPECT_EQ(entries[2], QStringLiteral("[auth] Restore session success"));
}

// Expired 60 seconds ago, so the store judges the session by itself, without asking the service.
TEST(AccountStore, ExpiredStoredSessionIsSignedOutAtStart)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("expired"), QStringLiteral("a@b.io"), QDateTime::currentDateTimeUtc().addSecs(-60));
    KelvraAccountStore& store = parts.store();
    // The first reader already sees no session; clearing the storage and stopping the tunnels may
    // come later, hence the wait before those checks.
    EXPECT_FALSE(store.session());
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), installationOwner());
    ASSERT_TRUE(waitUntil([&] { return store.sessionRestored(); }));
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
    EXPECT_EQ(parts.events, (QStringList { "resetRegions", "stopAll", "removeProfile" }));
    EXPECT_EQ(authEntries(), QStringList { "[auth] Restore session start" });
    EXPECT_TRUE(fixture.server.requests().isEmpty());
}

// Two account answers compete: the restore's, slow and for the old token, and the one after the
// sign-in. The sign-in changes the generation, and the older answer must not overwrite the newer
// account's devices.
TEST(AccountStore, SignInDuringTheRestoreDropsTheRestoredAnswer)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("old-token"), QStringLiteral("old@b.io"), std::nullopt);
    // Returning nullopt for other paths leaves them to the answers scripted with on(), here the
    // code verification.
    fixture.server.setHandler([](const FixtureRequest& request) -> std::optional<FixtureResponse> {
        if (request.path != kAccountPath) {
            return std::nullopt;
        }
        // The token tells which of the two sessions is asking.
        if (request.header("Authorization") == "Bearer old-token") {
            FixtureResponse slow = FixtureResponse::json(200, R"({"device_limit":9,"devices":[{"install_id":"OLD"}]})");
            // Long enough for the sign-in to finish while the restore still waits.
            slow.delay = 800ms;
            return slow;
        }
        return FixtureResponse::json(200, R"({"device_limit":4,"devices":[{"install_id":"NEW"}]})");
    });
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"new-token","email":"new@b.io"})"));

    KelvraAccountStore& store = parts.store();
    // The restore's request must have arrived before the sign-in begins, or there would be no
    // older answer to drop.
    ASSERT_TRUE(waitUntil([&] { return fixture.server.count(kAccountPath) == 1; }));
    await(store.verifyCode(QStringLiteral("new@b.io"), QStringLiteral("2222")));
    // The restore has to be marked as ended even though its result was dropped, or whatever waits
    // for it would wait forever.
    ASSERT_TRUE(waitUntil([&] { return store.sessionRestored() && parts.events.contains(QStringLiteral("refreshRegions")); }));

    EXPECT_EQ(store.session()->token, QStringLiteral("new-token"));
    // The old answer would have left the device OLD and a limit of 9.
    ASSERT_EQ(store.devices().size(), 1);
    EXPECT_EQ(store.devices()[0].installId, QStringLiteral("NEW"));
    EXPECT_EQ(store.deviceLimit(), 4);
    const QStringList entries = authEntries();
    EXPECT_TRUE(entries.contains(QStringLiteral("[auth] account_operation_cancelled reason=generation_changed")));
    // A dropped restore must not be journaled as a success.
    EXPECT_FALSE(entries.contains(QStringLiteral("[auth] Restore session success")));
}

// Signed out, a refresh returns without a request. A sign-out empties the devices but keeps the
// last known limit, and repeating it does the full work again.
TEST(AccountStore, RefreshWhileSignedOutAsksNothingAndSignOutKeepsTheLimit)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    KelvraAccountStore& store = restoredStore(parts);
    await(store.refreshAccountDetails());
    EXPECT_TRUE(fixture.server.requests().isEmpty());

    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"tok"})"));
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
    await(store.verifyCode(QStringLiteral("a@b.io"), QStringLiteral("1234")));
    // The refresh that follows a sign-in ends first: left waiting, it would outlive the case.
    ASSERT_TRUE(waitUntil([&] { return parts.events.contains(QStringLiteral("refreshRegions")); }));
    await(store.refreshAccountDetails());
    EXPECT_EQ(store.deviceLimit(), 5);

    // Drops the events of the sign-in, so that the counts below belong to the two sign-outs.
    parts.events.clear();
    await(store.signOut());
    const QUuid afterFirst = store.generation();
    // Nobody is signed in any more, yet the generation changes again and the tunnels, the profile
    // and the regions are handled a second time.
    await(store.signOut());
    EXPECT_NE(store.generation(), afterFirst);
    EXPECT_FALSE(store.session());
    EXPECT_TRUE(store.devices().isEmpty());
    // Still 5 from kAccount, not back to the 3 of a store that never had an answer.
    EXPECT_EQ(store.deviceLimit(), 5);
    EXPECT_TRUE(store.sessionRestored());
    EXPECT_EQ(KelvraTunnelStateStore::shared().ownerID(), installationOwner());
    EXPECT_EQ(parts.events.count(QStringLiteral("stopAll")), 2);
    EXPECT_EQ(parts.events.count(QStringLiteral("removeProfile")), 2);
    EXPECT_EQ(parts.events.count(QStringLiteral("resetRegions")), 2);
}

// Like the sign-in during a restore, but for a refresh the caller asked for: there the caller has
// to receive a cancellation, not a silent end.
TEST(AccountStore, SignInDuringARefreshKeepsTheOldAccountsDevicesOut)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("first"), QStringLiteral("a@b.io"), std::nullopt);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"devices":[{"install_id":"FIRST"}]})"));
    KelvraAccountStore& store = restoredStore(parts);

    // Set after the restore, which was still answered with FIRST. From here on the handler's
    // answer goes before the one scripted for the same path.
    fixture.server.setHandler([](const FixtureRequest& request) -> std::optional<FixtureResponse> {
        if (request.path != kAccountPath) {
            return std::nullopt;
        }
        if (request.header("Authorization") == "Bearer first") {
            FixtureResponse slow = FixtureResponse::json(200, R"({"devices":[{"install_id":"STALE"}]})");
            slow.delay = 600ms;
            return slow;
        }
        return FixtureResponse::json(200, R"({"devices":[{"install_id":"SECOND"}]})");
    });
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"second"})"));
    std::exception_ptr refreshError;
    bool refreshDone = false;
    // Keeps the outcome for later, because the case has to go on while the refresh waits. The
    // coroutine reaches its captures through this lambda object, so the lambda needs a name and
    // must live until the coroutine has ended.
    auto refresh = [&]() -> QCoro::Task<void> {
        try {
            co_await store.refreshAccountDetails();
        } catch (...) {
            refreshError = std::current_exception();
        }
        refreshDone = true;
    };
    // A QCoro task starts when called and runs to its first suspension, so the refresh is begun
    // under the first session before the sign-in starts.
    auto running = refresh();
    await(store.verifyCode(QStringLiteral("b@b.io"), QStringLiteral("9999")));
    // Both ends are awaited: the cancelled refresh and the loading that follows the sign-in.
    // Either alone could leave the other running past the checks.
    ASSERT_TRUE(waitUntil([&] { return refreshDone && parts.events.contains(QStringLiteral("refreshRegions")); }));
    EXPECT_TRUE(isCancellation(refreshError));
    // STALE here would mean that the first account's late answer was taken over.
    ASSERT_EQ(store.devices().size(), 1);
    EXPECT_EQ(store.devices()[0].installId, QStringLiteral("SECOND"));
    EXPECT_TRUE(authEntries().contains(QStringLiteral("[auth] account_operation_cancelled reason=generation_changed")));
}

// The device list comes from the service again after a successful removal; the store's own device,
// a refused removal and a signed-out store cause no reload.
TEST(AccountStore, DisconnectingADevice)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("tok"), QStringLiteral("a@b.io"), std::nullopt);
    // Answers used in turn: the first serves the restore, the second the reload after OTHER is
    // removed.
    fixture.server.on("GET", kAccountPath,
        { FixtureResponse::json(200, kAccount), FixtureResponse::json(200, R"({"devices":[{"install_id":"SECOND"}],"device_limit":5})") });
    fixture.server.on("DELETE", QStringLiteral("/api/v2/account/devices/OTHER"), FixtureResponse::json(204, ""));
    fixture.server.on("DELETE", QStringLiteral("/api/v2/account/devices/SECOND"), FixtureResponse::json(404, R"({"detail":"Unknown device"})"));
    KelvraAccountStore& store = restoredStore(parts);
    ASSERT_EQ(store.devices().size(), 2);
    const int journalBefore = int(journalEntries().size());

    // Its own id and a failed removal change nothing and reload nothing.
    await(store.disconnectDevice(KelvraInstallId::value()));
    const auto error = as<KelvraApiException>(failureOf(store.disconnectDevice(QStringLiteral("SECOND"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 404);
    EXPECT_EQ(store.devices().size(), 2);
    // Still the restore's single request, so neither attempt has used up the second answer.
    EXPECT_EQ(fixture.server.count(kAccountPath), 1);

    await(store.disconnectDevice(QStringLiteral("OTHER")));
    EXPECT_EQ(fixture.server.count(QStringLiteral("/api/v2/account/devices/OTHER")), 1);
    ASSERT_EQ(store.devices().size(), 1);
    EXPECT_EQ(store.devices()[0].installId, QStringLiteral("SECOND"));
    // Counts the whole journal, not just the [auth] lines: neither the refused nor the successful
    // removal writes one.
    EXPECT_EQ(journalEntries().size(), journalBefore);

    await(store.signOut());
    // Taken after the sign-out, so that a difference can only come from the removal asked for
    // next.
    const int requests = int(fixture.server.requests().size());
    await(store.disconnectDevice(QStringLiteral("OTHER")));
    EXPECT_EQ(fixture.server.requests().size(), requests);
}

// The local account is cleared only after the service has confirmed the deletion. A refusal keeps
// the session in memory and in storage, so the user can try again.
TEST(AccountStore, DeletingTheAccount)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("tok"), QStringLiteral("a@b.io"), std::nullopt);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
    fixture.server.on("DELETE", kDeleteAccountPath, { FixtureResponse::json(500, R"({"message":"Deletion is paused"})"), FixtureResponse::json(204, "") });
    KelvraAccountStore& store = restoredStore(parts);
    // Where the deletion's lines begin, after those of the restore.
    const qsizetype start = authEntries().size();

    const auto error = as<KelvraApiException>(failureOf(store.deleteAccount()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 500);
    EXPECT_EQ(error->message(), QStringLiteral("Deletion is paused"));
    EXPECT_TRUE(store.session());
    EXPECT_TRUE(KelvraAuthStorage::load());

    await(store.deleteAccount());
    EXPECT_FALSE(store.session());
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
    // The list covers both attempts, so the refused one added no event; the confirmed one ends
    // like a sign-out.
    EXPECT_EQ(parts.events, (QStringList { "resetRegions", "stopAll", "removeProfile" }));
    EXPECT_EQ(authEntries().mid(start),
        (QStringList { "[auth] account_delete_http_status status=500", "[auth] account_delete_server_fail reason=Deletion is paused",
            "[auth] account_delete_http_status status=204", "[auth] account_delete_server_success", "[auth] account_delete_local_clear_done" }));

    const qsizetype after = authEntries().size();
    const auto notSignedIn = as<KelvraApiException>(failureOf(store.deleteAccount()));
    ASSERT_TRUE(notSignedIn);
    // Status 0 stands for an error without an HTTP answer: no request is sent, as the unchanged
    // count of 2 below confirms, and nothing is journaled.
    EXPECT_EQ(notSignedIn->statusCode(), 0);
    EXPECT_EQ(notSignedIn->message(), QStringLiteral("Not signed in"));
    EXPECT_EQ(authEntries().size(), after);
    EXPECT_EQ(fixture.server.count(kDeleteAccountPath), 2);
}

// The store goes (the program quits) while the service is asked: the request ends as
// cancelled without touching the store.
TEST(AccountStore, AStoreThatGoesWhileTheServiceAnswersIsNotTouchedAgain)
{
    // One way of asking the service; the name goes into the trace, so a failure tells which one it
    // was.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(KelvraAccountStore&)> ask;
    };
    const QList<Case> cases {
        { "refreshing the account", [](KelvraAccountStore& store) { return store.refreshAccountDetails(); } },
        { "removing a device", [](KelvraAccountStore& store) { return store.disconnectDevice(QStringLiteral("OTHER")); } },
        { "deleting the account", [](KelvraAccountStore& store) { return store.deleteAccount(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture fixture;
        PartsAbove parts(fixture);
        storeSession(QStringLiteral("tok"), QStringLiteral("a@b.io"), std::nullopt);
        fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
        // This reference is dead once destroyStore() has run and must not be used after it.
        KelvraAccountStore& store = restoredStore(parts);
        // Scripted after the restore, so that the restore is answered without delay and only the
        // later request is still open when the store goes.
        FixtureResponse late = FixtureResponse::json(200, kAccount);
        late.delay = 100ms;
        fixture.server.on("GET", kAccountPath, late);
        fixture.server.on("DELETE", QStringLiteral("/api/v2/account/devices/OTHER"), FixtureResponse { 204, {}, {}, 100ms });
        fixture.server.on("DELETE", kDeleteAccountPath, FixtureResponse { 204, {}, {}, 100ms });
        // Starts the request but does not wait for it; the store is destroyed on the next line,
        // before the event loop can deliver an answer.
        auto asking = c.ask(store);
        parts.destroyStore();
        // Held in a variable so that it lives until the task below has ended.
        const auto scribble = scribbleOver<KelvraAccountStore>();
        // Runs the event loop until the late answer or the cancellation ends the task. The task is
        // moved because it cannot be copied.
        EXPECT_THROW(await(std::move(asking)), CancelledError);
    }
}

// The profile removal takes the same lock as a write of the product profile, so it cannot run in
// the middle of one. The account change and the tunnel stop do not wait for the lock.
TEST(AccountStore, SignOutRemovesTheProductProfileOnlyOnceTheWriteHoldingItsLockIsDone)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("tok"), QStringLiteral("a@b.io"), std::nullopt);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
    KelvraAccountStore& store = restoredStore(parts);

    // An import of the product profile is writing.
    AsyncMutex::Guard write = await(store.productProfileLock()->lock());
    // Not awaited here: it cannot finish while this case holds the lock, so waiting for it would
    // never end.
    auto signOut = store.signOut();
    // One waiter shows that the sign-out has reached the lock. Without this, a missing
    // removeProfile could just mean that it had not got that far.
    ASSERT_TRUE(waitUntil([&] { return store.productProfileLock()->waiting() == 1; }));
    EXPECT_EQ(parts.events, (QStringList { "resetRegions", "stopAll" }));

    // Must come before the await, for the same reason.
    write.release();
    await(std::move(signOut));
    EXPECT_EQ(parts.events, (QStringList { "resetRegions", "stopAll", "removeProfile" }));
    // The sign-out has to give the lock back as well, or the next import would wait forever.
    EXPECT_FALSE(store.productProfileLock()->isLocked());
}

// The sign-out at 100 ms falls well inside the 500 ms the deletion's answer takes, and its new
// generation cancels the deletion.
TEST(AccountStore, SignOutDuringTheDeletionStopsIt)
{
    ServiceFixture fixture;
    PartsAbove parts(fixture);
    storeSession(QStringLiteral("tok"), QStringLiteral("a@b.io"), std::nullopt);
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, kAccount));
    FixtureResponse slow = FixtureResponse::json(204, "");
    slow.delay = 500ms;
    fixture.server.on("DELETE", kDeleteAccountPath, slow);
    KelvraAccountStore& store = restoredStore(parts);
    const qsizetype start = authEntries().size();

    // Fires while failureOf() runs the event loop for the deletion, so it has to be set up before
    // that call.
    QTimer::singleShot(100, [&store] { store.signOut(); });
    EXPECT_TRUE(isCancellation(failureOf(store.deleteAccount())));
    // There is no account_delete_http_status line: the 204 is not acted on, and the deletion is
    // journaled as failed with the cancellation as its reason.
    EXPECT_EQ(authEntries().mid(start),
        (QStringList { "[auth] account_operation_cancelled reason=generation_changed",
            "[auth] account_delete_server_fail reason=The operation was cancelled." }));
}
