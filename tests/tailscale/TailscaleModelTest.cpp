// The status and ping view models and the peer store against stand-in streams: late and
// replaced subscriptions and pings are closed, the history keeps the last 30, the SSH peers
// and quick-connect marks follow the snapshots, and the derived record values.

#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A start the test answers when it likes: every request waits until release().
struct PendingStarts {
    // Shared with the CountingSession objects handed out, which may outlive this struct, so the
    // count is held by shared pointer and not as a plain member.
    std::shared_ptr<int> closes = std::make_shared<int>(0);
    // Counts requests made so far and never goes down, so it also hands out the tickets in
    // waitFor(). A test that waits for pending == 2 is waiting for the second request ever made,
    // not for two open ones.
    int pending = 0;
    // The highest ticket allowed through. A release() that comes before its request is not lost:
    // the request finds its ticket already covered and does not wait.
    int released = 0;
    // Sessions handed back (the model has taken each when its start resumed).
    int delivered = 0;
    // Applies to one start only: the next one to get past its wait takes the flag and clears it.
    bool failNext = false;
    // Replaced by each new subscription, so a test that needs the handler of an older one has to
    // keep its own copy first.
    std::shared_ptr<ZovavuTailscaleStatusHandler> statusHandler;
    std::shared_ptr<ZovavuTailscalePingHandler> pingHandler;

    // A start still unanswered when its case ends gives up: the case's counters are gone.
    std::shared_ptr<PendingStarts*> alive = std::make_shared<PendingStarts*>(this);
    PendingStarts() = default;
    // A copy would share the `alive` cell, which points at one object only, and the first of the
    // two to be destroyed would clear it for both.
    PendingStarts(const PendingStarts&) = delete;
    PendingStarts& operator=(const PendingStarts&) = delete;
    ~PendingStarts() { *alive = nullptr; }

    QCoro::Task<std::shared_ptr<ZovavuTestSession>> wait() { return waitFor(alive); }
    // Static, with the cell passed by value, so that the coroutine frame owns a share of it. A
    // member coroutine would keep just `this`, which dangles if the struct goes while the start
    // still sleeps.
    static QCoro::Task<std::shared_ptr<ZovavuTestSession>> waitFor(std::shared_ptr<PendingStarts*> alive)
    {
        // Tickets start at 1. With two starts waiting they hold 1 and 2, so the first release()
        // wakes only the older one and the second release() the newer.
        const int ticket = ++(*alive)->pending;
        // The cell is checked before `released` on each round, because the struct may have been
        // destroyed during the sleep.
        while (*alive && (*alive)->released < ticket) {
            co_await sleepFor(std::chrono::milliseconds(5));
        }
        PendingStarts* self = *alive;
        // Reached with a null pointer when the test ended before its release(); none of the
        // counters may be touched from here on.
        if (!self) {
            throw CancelledError();
        }
        if (std::exchange(self->failNext, false)) {
            throw std::runtime_error("refused");
        }
        ++self->delivered;
        co_return std::make_shared<CountingSession>(self->closes);
    }
    // Lets exactly one more ticket through, in the order the requests were made. The waiting start
    // notices at its next 5 ms round, so a test has to run the event loop before it can see the
    // effect.
    void release() { ++released; }

    TailscaleStatusViewModel::Subscribe subscribe()
    {
        // The handler is stored before the wait begins, so a test can hold it while the start is
        // still unanswered. The lambda keeps `this`, so it must not be called once the struct is
        // gone.
        return [this](std::shared_ptr<ZovavuTailscaleStatusHandler> handler) {
            statusHandler = handler;
            return wait();
        };
    }
    TailscalePingViewModel::StartPing startPing()
    {
        return [this](QString, QString, std::shared_ptr<ZovavuTailscalePingHandler> handler) {
            pingHandler = handler;
            return wait();
        };
    }
};

// Puts the peers into a single user group and leaves the device itself and the exit node unset; a
// test that needs those sets them afterwards.
TailscaleEndpointData endpointWith(const QString& tag, QList<TailscalePeerData> peers)
{
    TailscaleEndpointData endpoint;
    endpoint.endpointTag = tag;
    endpoint.backendState = QStringLiteral("Running");
    endpoint.userGroups.append({ 1, QStringLiteral("a@x"), QString(), QString(), peers });
    return endpoint;
}

// The defaults meet the three conditions for an SSH peer: online, a host key, an address. A test
// drops one of them by overriding one argument. The IPv4 address comes first, and the first
// address is the one the store's entry is expected to carry.
TailscalePeerData sshPeer(const QString& id, bool online = true, QStringList keys = { QStringLiteral("k") },
    QStringList ips = { QStringLiteral("100.64.0.9"), QStringLiteral("fd7a::9") })
{
    TailscalePeerData p = peer(id, id + QStringLiteral("-host"));
    p.online = online;
    p.sshHostKeys = keys;
    p.tailscaleIPs = ips;
    return p;
}

} // namespace

TEST(TailscaleStatusModel, SubscribeOnceLateAndOlderSubscriptionsAreClosed)
{
    PendingStarts starts;
    TailscaleStatusViewModel model;
    model.setSubscribe(starts.subscribe());
    model.subscribe();
    // Must not make a second request. If it did, the subscribe() after close() would bring the
    // count to 3 and the wait for pending == 2 below would fail.
    model.subscribe();
    EXPECT_TRUE(model.isSubscribed());
    ASSERT_TRUE(waitUntil([&] { return starts.pending == 1; }));
    // Closed while the request is under way: the subscription that arrives later is closed.
    model.close();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return *starts.closes == 1; }));

    // The handler of that old request changes nothing.
    auto oldHandler = starts.statusHandler;
    // Replaces starts.statusHandler, which is why the first one was saved just above.
    model.subscribe();
    ASSERT_TRUE(waitUntil([&] { return starts.pending == 2; }));
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.released == 2; }));
    // A condition that is never true just runs the event loop for 50 ms. That gives the start time
    // to resume and the model time to take the session, and a wrongful close would show in the
    // count that follows.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(*starts.closes, 1);
    ZovavuTailscaleStatusUpdate update;
    update.endpoints.append(endpointWith(QStringLiteral("a"), {}));
    starts.statusHandler->onStatusUpdate(update);
    EXPECT_EQ(model.endpoints().size(), 1);
    // Now the model holds a live session, so close() has to close it: one late arrival plus this
    // one makes 2.
    model.close();
    EXPECT_EQ(*starts.closes, 2);
    oldHandler->onStatusUpdate(update);
    EXPECT_TRUE(model.endpoints().isEmpty());
}

TEST(TailscaleStatusModel, AFailedStartEmptiesWithoutAlertAndAnEngineErrorClearsWithOne)
{
    PendingStarts starts;
    TailscaleSSHPeerStore store;
    TailscaleStatusViewModel model;
    model.setPeerStore(&store);
    model.setSubscribe(starts.subscribe());
    // Set before the request, so it is the very first start that is refused.
    starts.failNext = true;
    model.subscribe();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return !model.isSubscribed(); }));
    EXPECT_FALSE(model.alert().has_value());

    model.subscribe();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.released == 2 && *starts.closes == 0 && starts.statusHandler; }));
    ZovavuTailscaleStatusUpdate update;
    update.endpoints.append(endpointWith(QStringLiteral("a"), { sshPeer(QStringLiteral("p1")) }));
    starts.statusHandler->onStatusUpdate(update);
    EXPECT_EQ(store.sshPeers().size(), 1);
    // The stream ended without a message: the subscription is over and the store is emptied, but
    // there is nothing to tell the user, so no alert.
    starts.statusHandler->onError(std::nullopt);
    EXPECT_FALSE(model.isSubscribed());
    EXPECT_TRUE(store.sshPeers().isEmpty());
    EXPECT_FALSE(model.alert().has_value());

    model.subscribe();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.released == 3; }));
    // released is already 3 as soon as release() returns, so this pause is what lets the start
    // resume before the error is sent to its handler.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    starts.statusHandler->onError(QStringLiteral("tailscaled went away"));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->message, QStringLiteral("tailscaled went away"));
    // A second error of the ended stream changes nothing.
    model.setAlert(std::nullopt);
    starts.statusHandler->onError(QStringLiteral("again"));
    EXPECT_FALSE(model.alert().has_value());
}

TEST(TailscaleStatusModel, SSHPeersQualifyPerEndpointAndQuickConnectMarksFollowThePreference)
{
    // The second mark names a peer that the snapshot below lists as offline, so a loaded mark
    // without a matching entry is covered as well.
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("p1"), QStringLiteral("offline") });
    PendingStarts starts;
    TailscaleSSHPeerStore store;
    TailscaleStatusViewModel model;
    model.setPeerStore(&store);
    model.setSubscribe(starts.subscribe());
    model.subscribe();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.statusHandler != nullptr; }));

    // Only p1 qualifies. Each of the other three fails exactly one condition: offline, without
    // keys, without addresses.
    TailscaleEndpointData first = endpointWith(QStringLiteral("a"),
        { sshPeer(QStringLiteral("p1")), sshPeer(QStringLiteral("offline"), false), sshPeer(QStringLiteral("nokeys"), true, {}),
            sshPeer(QStringLiteral("noaddress"), true, { QStringLiteral("k") }, {}) });
    // Both would qualify by their values, but they stand outside the user groups. The expected
    // size of 2, not 4, shows that entries come from the groups alone.
    first.self_ = sshPeer(QStringLiteral("self"));
    first.exitNode = sshPeer(QStringLiteral("exit"));
    // The same peer ID, host name and address under another endpoint. It is kept as an entry of
    // its own, and the two ids must differ or a list keyed by them would merge the rows.
    TailscaleEndpointData second = endpointWith(QStringLiteral("b"), { sshPeer(QStringLiteral("p1")) });
    starts.statusHandler->onStatusUpdate({ { first, second } });
    ASSERT_EQ(store.sshPeers().size(), 2);
    EXPECT_EQ(store.sshPeers()[0], (TailscaleSSHPeerEntry { QStringLiteral("a"), QStringLiteral("p1-host"), QStringLiteral("100.64.0.9"),
                                       QStringLiteral("p1"), { QStringLiteral("k") } }));
    EXPECT_EQ(store.sshPeers()[1].endpointTag, QStringLiteral("b"));
    EXPECT_NE(store.sshPeers()[0].id(), store.sshPeers()[1].id());
    // The marks arrive some time after the snapshot, so they are waited for, while the peers above
    // are checked at once.
    ASSERT_TRUE(waitUntil([&] { return store.quickConnectPeerIDs().size() == 2; }));
    // Both entries of the marked peer, in the store's order; the offline mark stays unseen.
    EXPECT_EQ(store.quickConnectPeers().size(), 2);

    // A snapshot without endpoints empties the peers and still reloads the marks.
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("other") });
    starts.statusHandler->onStatusUpdate({});
    EXPECT_TRUE(store.sshPeers().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return store.quickConnectPeerIDs() == QSet<QString> { QStringLiteral("other") }; }));
    EXPECT_TRUE(store.quickConnectPeers().isEmpty());
}

TEST(TailscaleStatusRecords, DisplayNamesExitNodeOptionsAndLookups)
{
    // The name is the first non-empty label of the DNS name, else the host name. ".box.tail" has
    // an empty label, then "box", so "box" is used; "..." has only empty labels, so the host name
    // "h" is.
    const struct {
        QString dns, host, expected;
    } names[] = {
        { QStringLiteral("box.tail.ts.net."), QStringLiteral("h"), QStringLiteral("box") },
        { QStringLiteral(".box.tail"), QStringLiteral("h"), QStringLiteral("box") },
        { QStringLiteral("..."), QStringLiteral("h"), QStringLiteral("h") },
        { QString(), QStringLiteral("h"), QStringLiteral("h") },
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.dns.toStdString());
        EXPECT_EQ(TailscaleStatusRecords::displayName(peer(QStringLiteral("id"), c.host, c.dns)), c.expected);
    }
    // Two peers without a DNS name and the same host name are still two rows.
    EXPECT_NE(TailscaleStatusRecords::rowID(QStringLiteral("a"), peer(QStringLiteral("1"), QStringLiteral("h"))),
        TailscaleStatusRecords::rowID(QStringLiteral("a"), peer(QStringLiteral("2"), QStringLiteral("h"))));

    TailscalePeerData offering = peer(QStringLiteral("o"), QStringLiteral("o"));
    offering.exitNodeOption = true;
    // The device's own offer does not count as an option. The same peer does count in noSelf,
    // where nothing says it is this device.
    TailscaleEndpointData onlySelf = endpointWith(QStringLiteral("a"), { offering });
    onlySelf.self_ = offering;
    EXPECT_FALSE(TailscaleStatusRecords::hasExitNodeOptions(onlySelf));
    TailscaleEndpointData noSelf = endpointWith(QStringLiteral("a"), { offering });
    EXPECT_TRUE(TailscaleStatusRecords::hasExitNodeOptions(noSelf));
    // An exit node in use is reason enough by itself, even when no peer offers one: without the
    // row the user could not switch it off.
    TailscaleEndpointData inUse = endpointWith(QStringLiteral("a"), {});
    inUse.exitNode = peer(QStringLiteral("x"), QStringLiteral("x"));
    EXPECT_TRUE(TailscaleStatusRecords::hasExitNodeOptions(inUse));

    PendingStarts starts;
    TailscaleStatusViewModel model;
    model.setSubscribe(starts.subscribe());
    model.subscribe();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.statusHandler != nullptr; }));
    // Two endpoints with one tag in a snapshot: the lookup returns the first, so "Running" wins
    // over "Second".
    TailscaleEndpointData twin = endpointWith(QStringLiteral("a"), {});
    twin.backendState = QStringLiteral("Second");
    starts.statusHandler->onStatusUpdate({ { endpointWith(QStringLiteral("a"), {}), twin } });
    EXPECT_EQ(model.endpoint(QStringLiteral("a"))->backendState, QStringLiteral("Running"));
    EXPECT_FALSE(model.endpoint(QStringLiteral("b")).has_value());
}

TEST(TailscalePingModel, HistoryKeepsTheLast30AndErrorsKeepTheLastGoodReply)
{
    PendingStarts starts;
    TailscalePingViewModel ping;
    ping.setStartPing(starts.startPing());
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    EXPECT_TRUE(ping.isRunning());
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return starts.delivered == 1; }));
    // Forty replies against a limit of 30. At i == 31 the oldest has just been dropped and the
    // history runs from 2 to 31; at the end it runs from 11 to 40.
    for (int i = 1; i <= 40; ++i) {
        starts.pingHandler->onPingResult({ double(i), i % 2 == 0, QStringLiteral("fra"), QStringLiteral("e"), QString() });
        if (i == 31) {
            EXPECT_EQ(ping.latencyHistory().first(), 2);
            EXPECT_EQ(ping.latencyHistory().last(), 31);
        }
    }
    ASSERT_EQ(ping.latencyHistory().size(), 30);
    EXPECT_EQ(ping.latencyHistory().first(), 11);
    EXPECT_EQ(ping.latencyHistory().last(), 40);
    // A reply with an error text is a failure whatever its other fields say. The 99 and the false
    // are ignored, so 40 and "direct" remain from the fortieth reply, 40 being even.
    starts.pingHandler->onPingResult({ 99, false, QString(), QString(), QStringLiteral("no reply") });
    EXPECT_EQ(ping.pingError(), QStringLiteral("no reply"));
    EXPECT_EQ(ping.latencyMs(), 40);
    EXPECT_TRUE(ping.isDirect());
    EXPECT_EQ(ping.latencyHistory().size(), 30);

    // Stop keeps what was seen; a reply queued before it is dropped.
    ping.stop();
    EXPECT_EQ(*starts.closes, 1);
    starts.pingHandler->onPingResult({ 1, true, QString(), QString(), QString() });
    EXPECT_EQ(ping.latencyMs(), 40);
    EXPECT_TRUE(ping.hasResult());

    // A new start clears the run's history, result flag and error at once.
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    EXPECT_TRUE(ping.latencyHistory().isEmpty());
    EXPECT_FALSE(ping.hasResult());
    EXPECT_TRUE(ping.pingError().isEmpty());
    // The old latency stays in the model after a new start; hasResult() is what tells a reader
    // whether it belongs to this run.
    EXPECT_EQ(ping.latencyMs(), 40);
}

TEST(TailscalePingModel, StopDuringAPendingStartClosesTheLatePingAndRefusalsEndQuietly)
{
    PendingStarts starts;
    TailscalePingViewModel ping;
    ping.setStartPing(starts.startPing());
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    // The model reads as stopped at once, though the request is still open. The session it brings
    // later has to be closed by whoever receives it.
    ping.stop();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return *starts.closes == 1; }));
    EXPECT_FALSE(ping.isRunning());

    // Started again before the first start answered: the older one is closed on arrival.
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    // Tickets 2 and 3 go through together. The session of ticket 2 belongs to the replaced start
    // and is closed, that of ticket 3 is kept, so closes goes from 1 to 2.
    starts.release();
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return *starts.closes == 2 && starts.released == 3; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(ping.isRunning());
    EXPECT_EQ(*starts.closes, 2);
    // An error of the stream ends the run without leaving a text, unlike a single reply's error,
    // which is shown while the ping goes on.
    starts.pingHandler->onError(QStringLiteral("gone"));
    EXPECT_FALSE(ping.isRunning());
    EXPECT_TRUE(ping.pingError().isEmpty());

    // A refused start looks the same to the user: not running, no error, no result.
    starts.failNext = true;
    ping.start(QStringLiteral("a"), QStringLiteral("100.64.0.9"));
    starts.release();
    ASSERT_TRUE(waitUntil([&] { return !ping.isRunning(); }));
    EXPECT_TRUE(ping.pingError().isEmpty());
    EXPECT_FALSE(ping.hasResult());
}
