// The SSH options of one peer without their sheet: which values may reach an SSH session,
// what a connect stores (only this peer's entries, defaults forgotten) and the quick-connect
// mark stored at once but never by loading it.

#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptViewModel.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// A peer that can be connected to: it has addresses and a host key. The IPv4 address comes first,
// and the connect test below expects exactly that one as the session's peerAddress.
TailscalePeerData reachablePeer()
{
    TailscalePeerData target = peer(QStringLiteral("nPeer1CNTRL"), QStringLiteral("build-server"));
    target.tailscaleIPs = { QStringLiteral("100.64.0.3"), QStringLiteral("fd7a::3") };
    target.sshHostKeys = { QStringLiteral("ssh-ed25519 AAAA") };
    return target;
}

TEST(TailscaleSSHPromptViewModel, OnlyValuesThatCannotReadAsOptionsConnect)
{
    TailscaleSSHPromptViewModel model(reachablePeer(), QStringLiteral("ts-ep"), nullptr);
    // Blank is judged differently for the two fields: a user name of spaces is refused, while a
    // blank terminal type is accepted, as the last row shows. The rows with an empty terminal type
    // therefore fail because of their user name alone.
    const struct {
        QString username;
        QString terminalType;
        bool accepted;
    } cases[] = {
        { QStringLiteral("root"), QStringLiteral("xterm-256color"), true },
        { QStringLiteral("   "), QString(), false },
        { QStringLiteral("-oProxyCommand=x"), QString(), false },
        { QStringLiteral("a b"), QString(), false },
        { QStringLiteral("a\u200Bb"), QString(), false },
        { QStringLiteral("ok"), QStringLiteral("xterm;rm"), false },
        { QStringLiteral("ok"), QStringLiteral("screen.xterm-256color+x"), true },
        { QStringLiteral("  deploy  "), QStringLiteral("  "), true },
    };
    // One model serves all rows, so each row sets both fields and nothing carries over from the
    // row before. canConnect() and connect() must agree, so that a refused value cannot get
    // through by calling connect() directly.
    for (const auto& given : cases) {
        SCOPED_TRACE(given.username.toStdString() + " / " + given.terminalType.toStdString());
        model.setUsername(given.username);
        model.setTerminalType(given.terminalType);
        EXPECT_EQ(model.canConnect(), given.accepted);
        EXPECT_EQ(model.connect().has_value(), given.accepted);
    }
}

TEST(TailscaleSSHPromptViewModel, ConnectStoresOnlyThisPeersEntriesAndForgetsDefaults)
{
    // An entry of another peer is there beforehand, so a save that replaced the whole map instead
    // of changing one key would lose it and fail the comparison below.
    SharedPreferences::tailscaleSSHRememberedUsernames.set({ { QStringLiteral("other"), QStringLiteral("alice") } });
    TailscaleSSHPromptViewModel model(reachablePeer(), QStringLiteral("ts-ep"), nullptr);
    await(model.load());
    // The spaces around the name must be gone both in the session and in the stored entry, and the
    // empty terminal type must come out as the default one.
    model.setUsername(QStringLiteral(" deploy "));
    model.setTerminalType(QString());
    model.setForwardAgent(true);
    const std::optional<TailscaleSSHPresentedSession> session = model.connect();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->username, QStringLiteral("deploy"));
    EXPECT_EQ(session->terminalType, TailscaleSSHPresentedSession::defaultTerminalType);
    EXPECT_EQ(session->peerAddress, QStringLiteral("100.64.0.3"));
    EXPECT_EQ(session->endpointTag, QStringLiteral("ts-ep"));
    EXPECT_TRUE(session->forwardAgent);
    // The save may finish after connect() has returned, hence the wait. The user names are then
    // read without another wait, so this relies on them being stored by the time the forward-agent
    // flag reads true.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHForwardAgent.get(); }));
    EXPECT_EQ(SharedPreferences::tailscaleSSHRememberedUsernames.get(),
        (QMap<QString, QString> { { QStringLiteral("other"), QStringLiteral("alice") }, { QStringLiteral("nPeer1CNTRL"), QStringLiteral("deploy") } }));

    // A second sheet of the same peer finds the name; "root" is the default and is forgotten.
    TailscaleSSHPromptViewModel again(reachablePeer(), QStringLiteral("ts-ep"), nullptr);
    await(again.load());
    EXPECT_EQ(again.username(), QStringLiteral("deploy"));
    EXPECT_TRUE(again.forwardAgent());
    again.setUsername(QStringLiteral("root"));
    ASSERT_TRUE(again.connect());
    // Forgetting means that the key is removed, not that "root" is stored under it; the other
    // peer's entry must survive the removal as well.
    ASSERT_TRUE(waitUntil([] { return !SharedPreferences::tailscaleSSHRememberedUsernames.get().contains(QStringLiteral("nPeer1CNTRL")); }));
    EXPECT_TRUE(SharedPreferences::tailscaleSSHRememberedUsernames.get().contains(QStringLiteral("other")));
}

TEST(TailscaleSSHPromptViewModel, TwoSheetsSavedAtOnceKeepBothEntries)
{
    // Two peers' sheets connected one right after the other: the second save starts while the
    // first still waits for the database, and each must find the other's entry.
    TailscalePeerData second = reachablePeer();
    // Only the stable ID differs between the two peers. The stored maps are keyed by it, so the
    // same host name and addresses do not make the entries collide.
    second.stableID = QStringLiteral("nPeer2CNTRL");
    TailscaleSSHPromptViewModel first(reachablePeer(), QStringLiteral("ts-ep"), nullptr);
    TailscaleSSHPromptViewModel other(second, QStringLiteral("ts-ep"), nullptr);
    // Both sheets load before either one connects, so neither has seen the other's entry. A save
    // that wrote back the map as it was at load time would drop the entry saved first.
    await(first.load());
    await(other.load());
    first.setUsername(QStringLiteral("alice"));
    first.setTerminalType(QStringLiteral("vt100"));
    other.setUsername(QStringLiteral("bob"));
    other.setTerminalType(QStringLiteral("screen"));
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(other.connect());
    const QMap<QString, QString> usernames { { QStringLiteral("nPeer1CNTRL"), QStringLiteral("alice") }, { QStringLiteral("nPeer2CNTRL"), QStringLiteral("bob") } };
    const QMap<QString, QString> terminalTypes { { QStringLiteral("nPeer1CNTRL"), QStringLiteral("vt100") },
        { QStringLiteral("nPeer2CNTRL"), QStringLiteral("screen") } };
    // Whole maps are compared, so the wait succeeds only once both saves are done, and a lost
    // entry or an additional one makes it time out.
    EXPECT_TRUE(waitUntil([&] {
        return SharedPreferences::tailscaleSSHRememberedUsernames.get() == usernames
            && SharedPreferences::tailscaleSSHRememberedTerminalTypes.get() == terminalTypes;
    })) << SharedPreferences::tailscaleSSHRememberedTerminalTypes.get().keys().join(QLatin1Char(' ')).toStdString();
}

TEST(TailscaleSSHPromptViewModel, QuickConnectIsStoredWhenSwitchedAndNeverByLoading)
{
    TailscaleSSHPeerStore store;
    // The mark is written straight to the preference and not through the store, so the store still
    // holds nothing. If it holds an ID after load(), loading itself must have put it there.
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("nPeer1CNTRL") });
    TailscaleSSHPromptViewModel model(reachablePeer(), QStringLiteral("ts-ep"), &store);
    await(model.load());
    EXPECT_TRUE(model.quickConnect());
    EXPECT_TRUE(store.quickConnectPeerIDs().isEmpty()) << "loading the mark stores nothing";

    // The mark is on after loading, so it is switched off first to make both calls real changes.
    // Waiting for the empty preference also ensures that the final comparison cannot pass on the
    // value set at the start.
    model.setQuickConnect(false);
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHQuickConnectPeers.get().isEmpty(); }));
    model.setQuickConnect(true);
    // The wait watches the store while the next check reads the preference, so the preference must
    // already be written when the store shows the ID.
    ASSERT_TRUE(waitUntil([&] { return store.quickConnectPeerIDs().contains(QStringLiteral("nPeer1CNTRL")); }));
    EXPECT_EQ(SharedPreferences::tailscaleSSHQuickConnectPeers.get(), QSet<QString> { QStringLiteral("nPeer1CNTRL") });
}

} // namespace
} // namespace kelvra::test
