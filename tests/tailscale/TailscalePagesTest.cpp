// The Tailscale pages offscreen, found by their object names: the endpoint page's states,
// badges and groups, the exit-node picker, the peer page's copy marks, addresses and details,
// the ping section's scale, the SSH options sheet and quick connect; and a picture of every
// page state in English, Arabic and Japanese.

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"
#include "ApplicationLibrary/tailscale/TailscaleExitNodePickerView.h"
#include "ApplicationLibrary/tailscale/TailscalePeerBadges.h"
#include "ApplicationLibrary/tailscale/TailscalePeerView.h"
#include "ApplicationLibrary/tailscale/TailscalePingSection.h"
#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHLauncher.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"
#include "Library/engine/ZovavuTailscaleDaemonJson.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The pages and badges judge the fixtures' dates against this moment, so texts such as "last week"
// do not depend on the day the tests run.
constexpr qint64 kNow = 1797000000; // 2026-12-11

// A status view model fed by the test: subscribe() gives it `feed`'s handler.
struct FedModel {
    // Declared before the model, which keeps a pointer to it: members are destroyed in reverse
    // order, so the model goes first.
    TailscaleSSHPeerStore store;
    TailscaleStatusViewModel model;
    std::shared_ptr<ZovavuTailscaleStatusHandler> handler;

    FedModel()
    {
        model.setPeerStore(&store);
        // The body has no co_await, and QCoro tasks begin running when called, so the handler is
        // stored and the session returned within the call itself.
        model.setSubscribe([this](std::shared_ptr<ZovavuTailscaleStatusHandler> h) -> QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>> {
            handler = h;
            // The counter is thrown away: these tests do not look at how often a session is
            // closed.
            co_return std::make_shared<CountingSession>(std::make_shared<int>(0));
        });
        model.subscribe();
        // feed() uses the handler without a check, so construction waits until the model has asked
        // for its subscription.
        waitUntil([&] { return handler != nullptr; });
    }
    // One call is one whole snapshot, not an addition: an endpoint left out is gone, and feed({})
    // takes all of them away.
    void feed(const QList<TailscaleEndpointData>& endpoints) { handler->onStatusUpdate({ endpoints }); }
};

// Goes through the same JSON reader as a real daemon answer, so the pages are tested on values
// that reader can produce and not on records filled in by hand.
TailscaleEndpointData fixtureEndpoint(const QString& file = QStringLiteral("status.json"), const QString& tag = QStringLiteral("ts-ep"))
{
    return ZovavuTailscaleDaemonJson::endpointStatus(tag, QJsonDocument::fromJson(tailscaleFixture(file)).object());
}

// Searches all descendants and also finds hidden widgets. A non-empty result therefore means that
// a widget exists, not that the user sees it; shown() is for that.
template <typename T = QWidget>
QList<T*> named(QWidget* root, const char* name)
{
    return root->findChildren<T*>(QString::fromLatin1(name));
}

// True when at least one match would be visible whenever its window is. isVisibleTo() asks about
// the widget and its parents up to the window, so the answer does not depend on the window itself
// being on screen.
bool shown(QWidget* root, const char* name)
{
    for (QWidget* w : named(root, name)) {
        if (w->isVisibleTo(root->window())) {
            return true;
        }
    }
    return false;
}

// Records the sessions the SSH window group is asked to open.
struct RecordingWindows {
    // The order of the members matters: the factory in `group` writes to `opened`, and `installed`
    // refers to `group`. Destruction in reverse undoes the installation first and drops the list
    // last.
    QList<TailscaleSSHPresentedSession> opened;
    // The factory notes the session and returns an empty widget, so a window counts as opened
    // without any terminal or connection behind it.
    KelvraWindowGroup<TailscaleSSHPresentedSession> group { QStringLiteral("tailscaleSSH"), QSize(880, 560),
        [this](const TailscaleSSHPresentedSession& session) -> QWidget* {
            opened.append(session);
            return new QWidget;
        } };
    SharedInstance<KelvraWindowGroup<TailscaleSSHPresentedSession>>::Scope installed { group };
};

// A ping that starts at once and hands its handler to the test.
struct PendingPing {
    // Null until the model's start has run, which is what tests wait for before they send replies.
    // It keeps its old value after a stop, so a second start cannot be detected through it.
    std::shared_ptr<ZovavuTailscalePingHandler> handler;
    TailscalePingViewModel::StartPing start()
    {
        // Captures `this`, so a model given this function must not start a ping after the
        // PendingPing is gone.
        return [this](QString, QString, std::shared_ptr<ZovavuTailscalePingHandler> h) -> QCoro::Task<std::shared_ptr<ZovavuTailscalePingSession>> {
            handler = h;
            co_return std::make_shared<CountingSession>(std::make_shared<int>(0));
        };
    }
};

// Replaces the clock shared by all peer pages for the length of a test. The destructor puts back
// the system clock and not the previous function, so an inner scope would end an outer one's fixed
// time too: do not nest them.
struct ClockScope {
    ClockScope() { TailscalePeerView::clock() = [] { return kNow; }; }
    ~ClockScope() { TailscalePeerView::clock() = [] { return QDateTime::currentSecsSinceEpoch(); }; }
};

} // namespace

TEST(TailscaleEndpointPage, StatesDecideTheRowsAndTheDot)
{
    ClockScope clock;
    FedModel fed;
    auto* page = new TailscaleEndpointView(&fed.model, QStringLiteral("ts-ep"));
    std::unique_ptr<QWidget> stack(showInStack(page));

    TailscaleEndpointData needsLogin = fixtureEndpoint(QStringLiteral("status-needs-login.json"));
    TailscaleEndpointData running = fixtureEndpoint();
    // The fixture is the running one, only the state's spelling differs. The comparison is by
    // exact case, so "running" is an unknown state: it is shown as written, with the neutral dot
    // and without the device and exit-node rows.
    TailscaleEndpointData lowerCase = fixtureEndpoint();
    lowerCase.backendState = ZovavuTailscaleBackendState::fromText(QStringLiteral("running"));
    // Keeps the NeedsLogin state and its dot, but the address is a file and not http or https, so
    // neither the button nor the QR code may appear.
    TailscaleEndpointData badURL = needsLogin;
    badURL.authURL = QStringLiteral("file:///etc/passwd");
    const struct {
        const char* name;
        TailscaleEndpointData endpoint;
        QColor dot;
        bool thisDevice, exitNode, login;
    } cases[] = {
        { "NeedsLogin with a URL", needsLogin, KelvraColors::caution(), false, false, true },
        { "Running", running, KelvraColors::success(), true, true, false },
        { "lower-case running", lowerCase, KelvraColors::textTertiary(), false, false, false },
        { "a login link that is no web address", badURL, KelvraColors::caution(), false, false, false },
    };
    // One page goes through the cases in turn, so each case also checks that the rows of the one
    // before are gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fed.feed({ c.endpoint });
        QApplication::processEvents();
        // The last match is read because labels of an earlier state may still be children of the
        // page until their deferred deletion.
        auto texts = named<QLabel>(page, "kelvra.tailscale.endpoint.stateText");
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.last()->text(), c.endpoint.backendState.text());
        QWidget* state = named(page, "kelvra.tailscale.endpoint.state").last();
        EXPECT_EQ(named(state, "kelvra.tailscale.dot").first()->property("dotColor").value<QColor>(), c.dot);
        EXPECT_EQ(shown(page, "kelvra.tailscale.endpoint.thisDevice"), c.thisDevice);
        EXPECT_EQ(shown(page, "kelvra.tailscale.endpoint.exitNode"), c.exitNode);
        EXPECT_EQ(shown(page, "kelvra.tailscale.endpoint.openAuthURL"), c.login);
        EXPECT_EQ(shown(page, "kelvra.tailscale.endpoint.authURLQRCode"), c.login);
    }
    EXPECT_EQ(page->windowTitle(), QStringLiteral("ts-ep"));
    // The rule behind the login row, checked without a page: plain http is enough, while a script
    // address and text that is no address are refused. The link comes from the daemon's status and
    // would be handed to the desktop to open.
    EXPECT_TRUE(TailscaleEndpointView::opensAuthURL(QStringLiteral("http://login.example/a")));
    EXPECT_FALSE(TailscaleEndpointView::opensAuthURL(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(TailscaleEndpointView::opensAuthURL(QStringLiteral("not a url")));
}

TEST(TailscaleEndpointPage, GroupHeadersRowsExitNodeNameAndClosingWhenTheEndpointGoes)
{
    ClockScope clock;
    FedModel fed;
    fed.feed({ fixtureEndpoint() });
    auto* root = new QWidget;
    // showInStack() returns a plain QWidget pointer; the cast is needed for the stack's
    // currentPage() and depth().
    auto* stack = static_cast<NavigationStackCompat*>(showInStack(root));
    std::unique_ptr<QWidget> owner(stack);
    // Pushes the page onto the stack that holds `root`, so depth() counts pages above the root: 1
    // from here on.
    TailscaleEndpointView::open(root, &fed.model, QStringLiteral("ts-ep"));
    auto* page = qobject_cast<TailscaleEndpointView*>(stack->currentPage());
    ASSERT_NE(page, nullptr);
    QStringList headers;
    for (auto* group : named(page, "kelvra.tailscale.endpoint.group")) {
        headers.append(group->findChild<QLabel*>(QStringLiteral("kelvra.form.sectionHeader"))->text());
    }
    // A group is headed by the user's display name. The second user appears with the login name,
    // which is what the header falls back to.
    EXPECT_EQ(headers, (QStringList { QStringLiteral("Alice"), QStringLiteral("bob@example.com"), QStringLiteral("Carol") }));
    // Three peers of Alice, two of Bob and one of Carol.
    EXPECT_EQ(named(page, "kelvra.tailscale.endpoint.peer").size(), 6); // this device too
    EXPECT_EQ(named<QLabel>(page, "kelvra.tailscale.endpoint.exitNodeName").first()->text(), QStringLiteral("exit-box"));
    EXPECT_EQ(named<QLabel>(page, "kelvra.tailscale.endpoint.thisDeviceName").first()->text(), QStringLiteral("workstation"));

    // The SSH menu item only for online peers with keys and an address, never this device.
    QStringList withSSH;
    for (auto* row : named(page, "kelvra.tailscale.endpoint.peer")) {
        if (!row->actions().isEmpty()) {
            withSSH.append(row->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.deviceName"))->text());
        }
    }
    EXPECT_EQ(withSSH, (QStringList { QStringLiteral("build-server"), QStringLiteral("friend-nas") }));

    // A status without the endpoint: the page (and what it pushed) goes.
    named<QAbstractButton>(page, "kelvra.tailscale.endpoint.exitNode").first()->click();
    // The exit-node picker lies on top of the endpoint page, so the missing endpoint has to take
    // two pages down, from depth 2 to 0, and not just the top one.
    EXPECT_EQ(stack->depth(), 2);
    fed.feed({});
    EXPECT_EQ(stack->depth(), 0);
}

// A status update replaces the rows while a row's SSH menu is open: the row goes (the menu ran
// no event loop inside it), and the menu's entry still opens the options sheet.
TEST(TailscaleEndpointPage, AStatusUpdateWhileARowMenuIsOpenReplacesTheRowSafely)
{
    FedModel fed;
    fed.feed({ fixtureEndpoint() });
    auto* root = new QWidget;
    auto* stack = static_cast<NavigationStackCompat*>(showInStack(root));
    std::unique_ptr<QWidget> owner(stack);
    TailscaleEndpointView::open(root, &fed.model, QStringLiteral("ts-ep"));
    auto* page = qobject_cast<TailscaleEndpointView*>(stack->currentPage());
    ASSERT_NE(page, nullptr);
    // Looks the row up afresh on each call, since a status update replaces the row widgets and a
    // kept pointer would dangle.
    const auto sshRow = [&]() -> QWidget* {
        for (auto* row : named(page, "kelvra.tailscale.endpoint.peer")) {
            if (row->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.deviceName"))->text() == QLatin1String("build-server")) {
                return row;
            }
        }
        return nullptr;
    };
    QWidget* row = sshRow();
    ASSERT_NE(row, nullptr);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
    // sendEvent() returns only when the row has handled the event. Coming back with the menu still
    // visible shows that the menu was opened without a nested event loop; otherwise the test would
    // hang here until the menu closed.
    QApplication::sendEvent(row, &request);
    // Guarded, because the menu may delete itself after its entry is used. It is searched for
    // under the page: a menu owned by the row would go with the row.
    QPointer<QMenu> menu = page->findChild<QMenu*>();
    ASSERT_TRUE(menu && menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("kelvra.tailscale.endpoint.connectSSH"));

    // Becomes null when the old row is really deleted, which tells replacement apart from an
    // update in place.
    QPointer<QWidget> replaced(row);
    fed.feed({ fixtureEndpoint() });
    // Rows are removed with a deferred delete, which needs an event loop to be carried out.
    // Sending those events here deletes the old row while the menu is still open, the very
    // situation under test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
    ASSERT_FALSE(menu.isNull());
    ASSERT_EQ(menu->actions().size(), 1);
    // The row that opened the menu no longer exists, so the entry has to work from data of its own
    // and from the page, under which the sheet then appears.
    menu->actions().first()->trigger();
    EXPECT_TRUE(waitUntil([&] { return page->findChild<TailscaleSSHPromptView*>() != nullptr; }));
    // Triggering the entry may already have closed and deleted the menu.
    if (menu) {
        menu->close();
    }
    // The replacement row must offer the SSH entry again.
    ASSERT_NE(sshRow(), nullptr);
    EXPECT_EQ(sshRow()->actions().size(), 1);
}

TEST(TailscaleEndpointPage, AnEndpointMissingFromTheStartShowsAnEmptyPageAndStays)
{
    FedModel fed;
    auto* root = new QWidget;
    auto* stack = static_cast<NavigationStackCompat*>(showInStack(root));
    std::unique_ptr<QWidget> owner(stack);
    TailscaleEndpointView::open(root, &fed.model, QStringLiteral("absent"));
    // This status does not contain "absent" either. A page closes only when an endpoint it has
    // shown disappears; one that never had its endpoint stays open and empty, at depth 1.
    fed.feed({ fixtureEndpoint() });
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(named(stack->currentPage(), "kelvra.tailscale.endpoint.status").isEmpty());
}

TEST(TailscalePeerBadges, OrderColoursAndTheThirtyDayEdge)
{
    // `expiry` is in seconds since 1970, as kNow is; zero or less stands for a key that does not
    // expire.
    const auto make = [](bool online, bool sharee, bool exit, bool expired, qint64 expiry, bool ssh) {
        TailscalePeerData p = peer(QStringLiteral("s"), QStringLiteral("h"));
        p.online = online;
        p.shareeNode = sharee;
        p.exitNodeOption = exit;
        p.expired = expired;
        p.keyExpiry = expiry;
        if (ssh) {
            p.sshHostKeys = { QStringLiteral("k") };
        }
        return p;
    };
    // The last second that still counts as "expiring soon": the limit itself is included and one
    // second more is not.
    const qint64 edge = kNow + TailscalePeerBadges::expiringWithinSeconds;
    // An offline peer gets no badges at all. For an online one the order is fixed: sharee, exit,
    // key, ssh. The key takes one badge at most, and "expired" goes before the date, even a date
    // that is still to come.
    const struct {
        const char* name;
        TailscalePeerData peer;
        QStringList ids;
    } cases[] = {
        { "offline with everything", make(false, true, true, true, 0, true), {} },
        { "all four", make(true, true, true, false, kNow + 3600, true), { "sharee", "exit", "expires", "ssh" } },
        { "expiry disabled", make(true, false, false, false, 0, false), { "expiry-disabled" } },
        { "negative expiry", make(true, false, false, false, -5, false), { "expiry-disabled" } },
        { "exactly 30 days", make(true, false, false, false, edge, false), { "expires" } },
        { "one second later", make(true, false, false, false, edge + 1, false), {} },
        { "already past", make(true, false, false, false, kNow - 60, false), { "expires" } },
        { "expired wins", make(true, false, false, true, kNow + 60, false), { "expired" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids;
        for (const PeerBadge& badge : TailscalePeerBadges::badges(c.peer, kNow)) {
            ids.append(badge.id);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // With `expired` set and the other three flags too there are four badges, so the indexes below
    // follow the fixed order and index 2 is the key's.
    const auto all = TailscalePeerBadges::badges(make(true, true, true, true, 0, true), kNow);
    EXPECT_EQ(all[0].tint, PeerBadge::Tint::red);
    EXPECT_EQ(all[1].tint, PeerBadge::Tint::blue);
    EXPECT_EQ(all[2].tint, PeerBadge::Tint::red);
    EXPECT_EQ(all[3].tint, PeerBadge::Tint::green);
    // Exactly three days of 86400 seconds are left, which reads as 3 and not as 2 or 4.
    const auto soon = TailscalePeerBadges::badges(make(true, false, false, false, kNow + 3 * 86400, false), kNow);
    EXPECT_EQ(soon.first().text, QStringLiteral("Expires in 3 days"));
}

TEST(TailscaleExitNodePicker, CandidatesSearchCheckmarksAndChoosing)
{
    TailscaleEndpointData endpoint = fixtureEndpoint();
    const auto hosts = [](const QList<TailscaleExitNodePickerView::Candidate>& list) {
        QStringList names;
        for (const auto& c : list) {
            names.append(c.peer.hostName);
        }
        return names;
    };
    // This device offers itself too, and is never listed; the offline one is.
    EXPECT_EQ(hosts(TailscaleExitNodePickerView::candidates(endpoint, {})), (QStringList { QStringLiteral("exit-box"), QStringLiteral("old-laptop") }));
    // The search ignores case: "EXIT" finds "exit-box".
    EXPECT_EQ(hosts(TailscaleExitNodePickerView::candidates(endpoint, QStringLiteral("EXIT"))), QStringList { QStringLiteral("exit-box") });
    EXPECT_TRUE(TailscaleExitNodePickerView::candidates(endpoint, QStringLiteral("nothing")).isEmpty());
    EXPECT_TRUE(TailscaleExitNodePickerView::candidates(std::nullopt, {}).isEmpty());
    // Without a DNS name the search still has the host name to go by. The first peer of the first
    // group is exit-box, which "exit-b" matches.
    TailscaleEndpointData noDNS = endpoint;
    noDNS.userGroups[0].peers[0].dnsName.clear();
    EXPECT_EQ(TailscaleExitNodePickerView::candidates(noDNS, QStringLiteral("exit-b")).size(), 1);

    FedModel fed;
    fed.feed({ endpoint });
    auto* root = new QWidget;
    auto* stack = static_cast<NavigationStackCompat*>(showInStack(root));
    std::unique_ptr<QWidget> owner(stack);
    auto* picker = new TailscaleExitNodePickerView(&fed.model, QStringLiteral("ts-ep"));
    stack->push(picker);
    // Collects the checkmarks of the candidates and of the "Disabled" row into one list. Comparing
    // the whole list also catches two marks at once, or a mark on the wrong row.
    const auto checked = [&] {
        QApplication::processEvents(); // a rebuilt list is shown by a queued call
        QStringList marks;
        for (auto* row : named(picker, "kelvra.tailscale.exitNode.candidate")) {
            // Each row has a checkmark widget whether it is chosen or not; only its visibility
            // tells.
            if (row->findChild<QWidget*>(QStringLiteral("kelvra.tailscale.exitNode.checkmark"))->isVisibleTo(picker)) {
                marks.append(row->property("stableID").toString());
            }
        }
        for (auto* row : named(picker, "kelvra.tailscale.exitNode.disabled")) {
            if (row->findChild<QWidget*>(QStringLiteral("kelvra.tailscale.exitNode.checkmark"))->isVisibleTo(picker)) {
                marks.append(QStringLiteral("disabled"));
            }
        }
        return marks;
    };
    EXPECT_EQ(checked(), QStringList { QStringLiteral("nExit1CNTRL") });
    // A search narrows the candidates but leaves the "Disabled" row, so the exit node can be
    // switched off whatever is typed.
    picker->findChild<QLineEdit*>(QStringLiteral("kelvra.tailscale.exitNode.search"))->setText(QStringLiteral("zzz"));
    EXPECT_EQ(named(picker, "kelvra.tailscale.exitNode.candidate").size(), 0);
    EXPECT_EQ(named(picker, "kelvra.tailscale.exitNode.disabled").size(), 1);
    picker->findChild<QLineEdit*>(QStringLiteral("kelvra.tailscale.exitNode.search"))->clear();
    // The exit node stopped offering itself: no checkmark anywhere.
    TailscaleEndpointData stopped = endpoint;
    // Only the peer's offer changes: the endpoint still names exit-box as the exit node in use.
    // That is why "Disabled" is not checked either, and the list of marks is empty.
    stopped.userGroups[0].peers[0].exitNodeOption = false;
    fed.feed({ stopped });
    EXPECT_TRUE(checked().isEmpty());
    // Gone endpoint: only "Disabled", checked.
    fed.feed({});
    EXPECT_EQ(checked(), QStringList { QStringLiteral("disabled") });

    // Choosing closes the picker also when the engine cannot be reached (the alert tells).
    fed.feed({ endpoint });
    // No engine answers in this test, so the request has to fail first. The long limit covers
    // that; the picker must close and leave its message in the model's alert.
    named<QAbstractButton>(picker, "kelvra.tailscale.exitNode.disabled").first()->click();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 0; }, std::chrono::seconds(15)));
    ASSERT_TRUE(fed.model.alert().has_value());
    EXPECT_EQ(fed.model.alert()->title, QStringLiteral("Failed to set exit node"));
}

TEST(TailscalePeerPage, NetworkAddressesDetailsAndCopyMarksOnATestClock)
{
    ClockScope clock;
    TailscaleEndpointData endpoint = fixtureEndpoint();
    const TailscalePeerData self = *endpoint.self_;
    {
        // A network name and no log-out: only the name row; copying it marks it.
        TailscalePeerView page(self, QStringLiteral("ts-ep"), true, QStringLiteral("alice@example.com"), false, {}, nullptr);
        QList<std::function<void()>> resets;
        // Takes the place of the timer that removes a copy mark. The resets are collected and run
        // by hand, in an order of the test's choosing, so nothing here waits for two real seconds.
        page.setSchedule([&](std::chrono::milliseconds delay, QObject*, std::function<void()> reset) {
            EXPECT_EQ(delay, std::chrono::milliseconds(2000));
            resets.append(reset);
        });
        auto network = named(&page, "kelvra.tailscale.peer.network");
        ASSERT_EQ(network.size(), 1);
        EXPECT_TRUE(named(&page, "kelvra.tailscale.peer.logout").isEmpty());
        // The rows come in a fixed order, and the indexes used below for values and buttons follow
        // it: 0 Network, 1 MagicDNS, 2 Hostname, 3 IPv4, 4 IPv6.
        QStringList labels;
        for (auto* label : named<QLabel>(&page, "kelvra.tailscale.peer.copyLabel")) {
            labels.append(label->text());
        }
        EXPECT_EQ(labels, (QStringList { QStringLiteral("Network"), QStringLiteral("MagicDNS"), QStringLiteral("Hostname"), QStringLiteral("IPv4"),
                              QStringLiteral("IPv6") }));
        EXPECT_EQ(named<QLabel>(&page, "kelvra.tailscale.peer.copyValue")[1]->text(), QStringLiteral("workstation.tail1234.ts.net"));
        // This machine with keys: "SSH Available", no connect button, no ping.
        EXPECT_EQ(named(&page, "kelvra.tailscale.peer.ssh").size(), 1);
        EXPECT_TRUE(named(&page, "kelvra.tailscale.peer.connectSSH").isEmpty());
        EXPECT_TRUE(named(&page, "kelvra.tailscale.ping").isEmpty());

        auto buttons = named<QAbstractButton>(&page, "kelvra.tailscale.peer.copy");
        buttons[1]->click(); // MagicDNS
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("workstation.tail1234.ts.net"));
        EXPECT_TRUE(buttons[1]->property("copied").toBool());
        // Schedules a reset of its own although the mark is already there, which is why three
        // clicks give three resets.
        buttons[1]->click(); // the same again within 2 s
        buttons[2]->click(); // then the host name
        // Only one row is marked at a time: copying the host name takes the mark from MagicDNS at
        // once, without waiting for its reset.
        EXPECT_FALSE(buttons[1]->property("copied").toBool());
        EXPECT_TRUE(buttons[2]->property("copied").toBool());
        ASSERT_EQ(resets.size(), 3);
        resets[0](); // the first copy's 2 s are over: the host name's mark stays
        EXPECT_TRUE(buttons[2]->property("copied").toBool());
        // This reset belongs to the latest copy, so it does clear the mark. An earlier reset must
        // not, or a mark would vanish well before its two seconds were over.
        resets[2]();
        EXPECT_FALSE(buttons[2]->property("copied").toBool());
        EXPECT_FALSE(page.copiedAddress().has_value());
    }
    {
        // Empty network name, log-out allowed but no action: no Network section.
        TailscalePeerView page(self, QStringLiteral("ts-ep"), true, QString(), true, {}, nullptr);
        EXPECT_TRUE(named(&page, "kelvra.tailscale.peer.network").isEmpty());
    }
    const auto value = [](QWidget* page, const char* row) {
        auto rows = named(page, row);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first()->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.peer.value"))->text();
    };
    // Finds a fixture peer by host name in whichever group it is. An unknown name gives an empty
    // record, so a changed fixture shows up as failed checks rather than a crash.
    const auto byHost = [&](const QString& host) {
        for (const auto& group : endpoint.userGroups) {
            for (const auto& p : group.peers) {
                if (p.hostName == host) {
                    return p;
                }
            }
        }
        return TailscalePeerData();
    };
    {
        // Offline, expired, seen 10 days ago, offering an exit node, with keys.
        TailscalePeerView page(byHost(QStringLiteral("old-laptop")), QStringLiteral("ts-ep"), false, QString(), false, {}, nullptr);
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.keyExpiry"), QStringLiteral("Expired"));
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.lastSeen"), QStringLiteral("last week"));
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.exitNode"), QStringLiteral("Available"));
        // Host keys alone decide this row, so it reads "Available" for an offline peer too;
        // connecting additionally needs the peer to be online.
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.ssh"), QStringLiteral("Available"));
        EXPECT_TRUE(named(&page, "kelvra.tailscale.ping").isEmpty());
    }
    {
        // Online: never "Last Seen"; the exit node in use reads "Active"; no key expiry.
        TailscalePeerData exit = byHost(QStringLiteral("exit-box"));
        exit.lastSeen = kNow - 100;
        exit.keyExpiry = 0;
        TailscalePeerView page(exit, QStringLiteral("ts-ep"), false, QString(), false, {}, nullptr);
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.lastSeen"), QStringLiteral("<none>"));
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.exitNode"), QStringLiteral("Active"));
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.keyExpiry"), QStringLiteral("Disabled"));
        // The ping section depends on the peer being online and not this device: there is one
        // here, and none for the offline laptop or for this device above.
        EXPECT_EQ(named(&page, "kelvra.tailscale.ping").size(), 1);
        EXPECT_TRUE(named(&page, "kelvra.tailscale.peer.ssh").isEmpty());
    }
    {
        // Offline with lastSeen 0: no "Last Seen"; a peer with neither names nor addresses.
        TailscalePeerData bare = peer(QStringLiteral("b"), QString());
        TailscalePeerView page(bare, QStringLiteral("ts-ep"), false, QString(), false, {}, nullptr);
        EXPECT_EQ(value(&page, "kelvra.tailscale.peer.lastSeen"), QStringLiteral("<none>"));
        EXPECT_TRUE(named(&page, "kelvra.tailscale.peer.copyRow").isEmpty());
    }
}

// A page that goes while its ping runs (the page left, the program ending with its window)
// stops the ping, and its window takes it down whole.
TEST(TailscalePeerPage, APingRunningWhenItsWindowGoesStopsAndLeavesNothingHalfDone)
{
    ClockScope clock;
    FedModel fed;
    const TailscaleEndpointData running = fixtureEndpoint();
    const TailscalePeerData peer = running.userGroups[0].peers[0];
    ASSERT_TRUE(peer.online);
    auto* page = new TailscalePeerView(peer, QStringLiteral("ts-ep"), false, QString(), false, {}, &fed.store);
    std::unique_ptr<QWidget> stack(showInStack(page));
    // setFocus() takes effect only in an active window, and the focus inside the section is part
    // of the case.
    stack->activateWindow();
    PendingPing pending;
    // Guarded, as the model belongs to the page: null at the end proves that it went down together
    // with the page.
    QPointer<TailscalePingViewModel> ping = page->pingModel();
    // Has to come before the click, which would otherwise start a ping through the real channel.
    ping->setStartPing(pending.start());
    named<QAbstractButton>(page, "kelvra.tailscale.ping.start").first()->click();
    ASSERT_TRUE(waitUntil([&] { return pending.handler != nullptr; }));
    // A direct reply is needed to make the endpoint row exist, since that row gets the focus next.
    pending.handler->onPingResult({ 12.0, true, QString(), QStringLiteral("192.0.2.7:41641"), QString() });
    // The keyboard in the section, as a user who copied the endpoint leaves it.
    named(page, "kelvra.tailscale.ping.endpoint").first()->setFocus();
    ASSERT_TRUE(ping->isRunning());

    // Hiding is what the page sees when the user leaves it. The ping must stop then, though the
    // page and its model live on.
    page->hide();
    EXPECT_TRUE(waitUntil([&] { return !ping->isRunning(); })) << "the ping outlived its page";
    page->show();
    named<QAbstractButton>(page, "kelvra.tailscale.ping.start").first()->click();
    // pending.handler is still set from the first run, so only isRunning() can tell that the
    // second one began.
    ASSERT_TRUE(waitUntil([&] { return ping->isRunning(); }));
    // Deletes the window with the ping running and the focus in the section. Stopping the ping and
    // moving the focus then happen while widgets are being destroyed, and neither may reach a part
    // that is already gone.
    stack.reset();
    EXPECT_TRUE(ping.isNull());
}

TEST(TailscalePingSection, ScaleLabelsLatencyTextAndTheStatusLine)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The expected labels fit a top of 1.2 times the highest finite sample, at least 1 ms, divided
    // in thirds with fractions dropped. 50 gives 60, 40, 20, 0 and 2.5 gives 3, 2, 1, 0. A sample
    // of 0.5 gives a top of 1, whose thirds 0.67 and 0.33 both read "0ms". Infinity is passed
    // over, and a number too large to print as a whole one becomes a dash.
    const struct {
        QList<double> history;
        QStringList labels;
    } scales[] = {
        { { 10, 20, 50 }, { "60ms", "40ms", "20ms", "0ms" } },
        { { 0.5 }, { "1ms", "0ms", "0ms", "0ms" } },
        { {}, { "1ms", "0ms", "0ms", "0ms" } },
        { { 1.0 }, { "1ms", "0ms", "0ms", "0ms" } },
        { { 2.5 }, { "3ms", "2ms", "1ms", "0ms" } },
        { { infinity, 10 }, { "12ms", "8ms", "4ms", "0ms" } },
        { { 1e300 }, { "–", "–", "–", "0ms" } },
    };
    for (const auto& c : scales) {
        // The trace needs a value even for the empty history, where first() must not be called.
        SCOPED_TRACE(c.history.isEmpty() ? 0.0 : c.history.first());
        EXPECT_EQ(TailscalePingSection::scaleLabels(c.history), c.labels);
    }
    // Fractions are dropped and not rounded: 12.9 reads 12. Values with no usable whole number,
    // such as NaN, infinity or 1e300, read as a dash.
    EXPECT_EQ(TailscalePingSection::latencyText(12.9), QStringLiteral("12 ms"));
    EXPECT_EQ(TailscalePingSection::latencyText(std::nan("")), QStringLiteral("–"));
    EXPECT_EQ(TailscalePingSection::latencyText(infinity), QStringLiteral("–"));
    EXPECT_EQ(TailscalePingSection::latencyText(1e300), QStringLiteral("–"));

    // Declared before the model and the section, so it is destroyed after them: the model's start
    // function points into it.
    PendingPing pending;
    TailscalePingViewModel model;
    model.setStartPing(pending.start());
    TailscalePingSection section(&model, QStringLiteral("ts-ep"), QStringLiteral("100.64.0.3"));
    EXPECT_EQ(named(&section, "kelvra.tailscale.ping.noData").size(), 1);
    named<QAbstractButton>(&section, "kelvra.tailscale.ping.start").first()->click();
    EXPECT_TRUE(model.isRunning());
    // Between the start and the first reply the section shows "connecting", even when the start
    // itself has already been answered.
    EXPECT_EQ(named(&section, "kelvra.tailscale.ping.connecting").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return pending.handler != nullptr; }));
    pending.handler->onPingResult({ 12.9, true, QString(), QStringLiteral("192.0.2.7:41641"), QString() });
    EXPECT_EQ(named<QLabel>(&section, "kelvra.tailscale.ping.latency").first()->text(), QStringLiteral("12 ms"));
    // A direct reply brings the row with the peer's endpoint, and the first sample is enough for a
    // chart.
    EXPECT_EQ(named(&section, "kelvra.tailscale.ping.endpoint").size(), 1);
    EXPECT_EQ(named(&section, "kelvra.tailscale.ping.chart").size(), 1);
    // A relayed reply: the endpoint row of the direct one has to go. The region row would take its
    // place, but not with an empty code.
    pending.handler->onPingResult({ 30, false, QString(), QString(), QString() });
    EXPECT_TRUE(named(&section, "kelvra.tailscale.ping.endpoint").isEmpty());
    EXPECT_TRUE(named(&section, "kelvra.tailscale.ping.derpRegion").isEmpty()); // empty region code
    // The zero latency of a failed reply is not a measurement; what the section adds is the error
    // text.
    pending.handler->onPingResult({ 0, false, QString(), QString(), QStringLiteral("no reply") });
    EXPECT_EQ(named<QLabel>(&section, "kelvra.tailscale.ping.error").first()->text(), QStringLiteral("no reply"));
    named<QAbstractButton>(&section, "kelvra.tailscale.ping.stop").first()->click();
    EXPECT_FALSE(model.isRunning());
    // Stopping removes the chart but keeps the latency line, so the last value can still be read.
    EXPECT_TRUE(named(&section, "kelvra.tailscale.ping.chart").isEmpty());
    EXPECT_EQ(named(&section, "kelvra.tailscale.ping.latencyLine").size(), 1);
}

TEST(TailscaleSSHPrompt, TrimsRemembersOnlyThisPeerAndCancelKeepsQuickConnect)
{
    // Declared first so that the recording group is still there when the launcher and the host
    // widget are destroyed.
    RecordingWindows windows;
    TailscaleSSHPeerStore store;
    // The names are kept by the peer's stable ID. The entry for "other" has to survive whatever is
    // done for this peer.
    SharedPreferences::tailscaleSSHRememberedUsernames.set({ { QStringLiteral("other"), QStringLiteral("alice") } });
    // Differs from the switch's initial state, which makes it a signal: openPrompt can tell by it
    // that the stored options have arrived.
    SharedPreferences::tailscaleSSHForwardAgent.set(true);
    TailscalePeerData target = peer(QStringLiteral("nSsh1CNTRL"), QStringLiteral("build-server"), QStringLiteral("build-server.ts.net."));
    target.online = true;
    target.tailscaleIPs = { QStringLiteral("100.64.0.3"), QStringLiteral("fd7a::3") };
    target.sshHostKeys = { QStringLiteral("ssh-ed25519 AAAA") };

    QWidget host;
    host.show();
    TailscaleSSHLauncher launcher(&host, &store);
    // The sheet opens first and gets its stored options a little later. Waiting for the switch to
    // turn on keeps a late load from overwriting what the test types next.
    const auto openPrompt = [&] {
        PlatformSheet* sheet = launcher.showPrompt(target, QStringLiteral("ts-ep"));
        auto* prompt = sheet->findChild<TailscaleSSHPromptView*>();
        EXPECT_TRUE(waitUntil([&] { return prompt->findChild<QWidget*>(QStringLiteral("kelvra.sshPrompt.forwardAgent"))->property("checked").toBool(); }));
        return std::pair { sheet, prompt };
    };
    const auto field = [](QWidget* prompt, const char* name) { return prompt->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const auto connectButton = [](QWidget* prompt) { return prompt->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.connect")); };

    {
        TailscaleSSHPromptView* prompt = openPrompt().second;
        EXPECT_EQ(field(prompt, "kelvra.sshPrompt.username")->text(), QStringLiteral("root"));
        EXPECT_EQ(field(prompt, "kelvra.sshPrompt.terminalType")->text(), QStringLiteral("xterm-256color"));
        // A user name is trimmed first, then refused if it is empty, starts with a dash, which an
        // ssh command line would read as an option, or has a space or tab inside. A terminal type
        // may contain dots, dashes and plus signs but no semicolon, and a blank one is accepted.
        const struct {
            QString username;
            QString terminalType;
            bool enabled;
        } inputs[] = {
            { QStringLiteral("   "), QString(), false },
            { QStringLiteral("-oProxyCommand=x"), QString(), false },
            { QStringLiteral("a b"), QString(), false },
            { QStringLiteral("a\tb"), QString(), false },
            { QStringLiteral("ok"), QStringLiteral("xterm;rm"), false },
            { QStringLiteral("ok"), QStringLiteral("screen.xterm-256color+x"), true },
            { QStringLiteral("  deploy  "), QStringLiteral("  "), true },
        };
        // The order of the rows matters: the fields keep the last row, which is valid, and the
        // connect below uses exactly that text.
        for (const auto& input : inputs) {
            SCOPED_TRACE(input.username.toStdString());
            field(prompt, "kelvra.sshPrompt.username")->setText(input.username);
            field(prompt, "kelvra.sshPrompt.terminalType")->setText(input.terminalType);
            EXPECT_EQ(connectButton(prompt)->isEnabled(), input.enabled);
        }
        // Another sheet stored a name for another peer meanwhile: it stays.
        SharedPreferences::tailscaleSSHRememberedUsernames.set({ { QStringLiteral("other"), QStringLiteral("alice") },
            { QStringLiteral("third"), QStringLiteral("carol") } });
        connectButton(prompt)->click();
        ASSERT_TRUE(waitUntil([&] { return windows.opened.size() == 1; }));
        // The surrounding spaces of "  deploy  " are gone, and the blank terminal type became the
        // default.
        const TailscaleSSHPresentedSession session = windows.opened.first();
        EXPECT_EQ(session.username, QStringLiteral("deploy"));
        EXPECT_EQ(session.terminalType, QStringLiteral("xterm-256color"));
        // The first of the peer's two addresses is used.
        EXPECT_EQ(session.peerAddress, QStringLiteral("100.64.0.3"));
        EXPECT_EQ(session.hostName, QStringLiteral("build-server"));
        EXPECT_EQ(session.endpointTag, QStringLiteral("ts-ep"));
        EXPECT_TRUE(session.forwardAgent);
        EXPECT_EQ(session.hostKeys, target.sshHostKeys);
        // The map held one name when the sheet opened and two when the button was pressed. Three
        // entries now mean that the name was added to the current map and not to the copy read at
        // opening, which would have lost "third".
        ASSERT_TRUE(waitUntil([&] { return SharedPreferences::tailscaleSSHRememberedUsernames.get().size() == 3; }));
        EXPECT_EQ(SharedPreferences::tailscaleSSHRememberedUsernames.get(),
            (QMap<QString, QString> { { QStringLiteral("other"), QStringLiteral("alice") }, { QStringLiteral("third"), QStringLiteral("carol") },
                { QStringLiteral("nSsh1CNTRL"), QStringLiteral("deploy") } }));
        // The default terminal type is not stored; only a different choice is remembered.
        EXPECT_TRUE(SharedPreferences::tailscaleSSHRememberedTerminalTypes.get().isEmpty());
    }
    {
        // Reopened: the stored name; connecting as "root" forgets it again.
        TailscaleSSHPromptView* prompt = openPrompt().second;
        // The field may hold the default "root" for a moment before the remembered name arrives,
        // hence a wait and not a plain check.
        ASSERT_TRUE(waitUntil([&] { return field(prompt, "kelvra.sshPrompt.username")->text() == QLatin1String("deploy"); }));
        // "root" is the default, so remembering it means removing this peer's entry. "vt100" is
        // not a default and is stored, so the two fields are handled independently within one
        // connect.
        field(prompt, "kelvra.sshPrompt.username")->setText(QStringLiteral("root"));
        field(prompt, "kelvra.sshPrompt.terminalType")->setText(QStringLiteral("vt100"));
        connectButton(prompt)->click();
        ASSERT_TRUE(waitUntil([&] { return !SharedPreferences::tailscaleSSHRememberedUsernames.get().contains(QStringLiteral("nSsh1CNTRL")); }));
        EXPECT_TRUE(waitUntil([&] { return SharedPreferences::tailscaleSSHRememberedTerminalTypes.get().value(QStringLiteral("nSsh1CNTRL")) == QLatin1String("vt100"); }));
        EXPECT_EQ(windows.opened.size(), 2);
    }
    {
        // Quick connect switched on, then Cancel: the mark stays, no window opens.
        TailscaleSSHPromptView* prompt = openPrompt().second;
        // The mark is saved when the switch is clicked, not when the sheet is accepted, so Cancel
        // has nothing to take back.
        prompt->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.remember"))->click();
        ASSERT_TRUE(waitUntil([&] { return store.quickConnectPeerIDs().contains(QStringLiteral("nSsh1CNTRL")); }));
        prompt->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.cancel"))->click();
        QApplication::processEvents();
        EXPECT_TRUE(SharedPreferences::tailscaleSSHQuickConnectPeers.get().contains(QStringLiteral("nSsh1CNTRL")));
        // Still the two windows of the connects above.
        EXPECT_EQ(windows.opened.size(), 2);
    }
}

TEST(TailscaleSSHPrompt, QuickConnectOpensAWindowWithTheDefaultsOrTheSheetForAnUnmarkedPeer)
{
    RecordingWindows windows;
    TailscaleSSHPeerStore store;
    TailscalePeerData target = peer(QStringLiteral("nSsh1CNTRL"), QStringLiteral("build-server"));
    target.online = true;
    target.tailscaleIPs = { QStringLiteral("100.64.0.3") };
    target.sshHostKeys = { QStringLiteral("k") };
    QWidget host;
    host.show();
    TailscaleSSHLauncher launcher(&host, &store);

    // Without a mark the call opens the sheet and finishes without waiting for the user's answer,
    // so await() returns while the sheet is still open.
    await(launcher.connectVia(target, QStringLiteral("ts-ep")));
    EXPECT_TRUE(windows.opened.isEmpty());
    auto* sheet = host.findChild<PlatformSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Closing the sheet without connecting opens no window.
    sheet->reject();
    // Lets anything queued by the closing run, so that a window opened late would be seen.
    QApplication::processEvents();
    EXPECT_TRUE(windows.opened.isEmpty());

    // Written straight to the preference and not through the store, so connectVia has to take the
    // mark from what is stored.
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("nSsh1CNTRL") });
    await(launcher.connectVia(target, QStringLiteral("ts-ep")));
    // The same peer a second time: each connect is a session of its own with a new identifier, so
    // the group holds two windows instead of bringing the first to the front.
    await(launcher.connectVia(target, QStringLiteral("ts-ep")));
    ASSERT_EQ(windows.opened.size(), 2);
    EXPECT_EQ(windows.opened[0].username, QStringLiteral("root"));
    EXPECT_EQ(windows.opened[0].terminalType, QStringLiteral("xterm-256color"));
    EXPECT_FALSE(windows.opened[0].forwardAgent);
    EXPECT_NE(windows.opened[0].identifier, windows.opened[1].identifier);
    EXPECT_EQ(windows.group.windows().size(), 2);
}

TEST(TailscalePresentedSession, JsonRoundTripHashAndEqualityCoverEveryField)
{
    // The texts, the keys and the agent flag have values that differ from their defaults, so a
    // field left out of the JSON in either direction would make the two records unequal.
    const TailscaleSSHPresentedSession session { QUuid::createUuid(), QStringLiteral("ts"), QStringLiteral("h"), QStringLiteral("100.64.0.1"),
        QStringLiteral("u"), QStringLiteral("vt100"), { QStringLiteral("k1"), QStringLiteral("k2") }, true };
    EXPECT_EQ(TailscaleSSHPresentedSession::fromJson(session.toJson()), session);
    // The identifier is no UUID and the other fields are missing: reading gives no session rather
    // than one that is partly filled.
    EXPECT_FALSE(TailscaleSSHPresentedSession::fromJson(QJsonObject { { "identifier", "x" } }).has_value());
    TailscaleSSHPresentedSession other = session;
    other.forwardAgent = false;
    EXPECT_NE(other, session);
    // Unequal values may share a hash in general. Here the difference shows that the flag goes
    // into the hash, as the next case does for the list of keys.
    EXPECT_NE(qHash(other), qHash(session));
    other = session;
    other.hostKeys.append(QStringLiteral("k3"));
    EXPECT_NE(qHash(other), qHash(session));
}

namespace {

// Keeps the picture of the window of `widget` as <name>.png and checks that the parts named
// are shown whole and drawn there, and that the texts are shown.
void expectPicture(QWidget* widget, const QString& name, const QStringList& shows, const QStringList& texts = {})
{
    SCOPED_TRACE(name.toStdString());
    // The same image is kept for a person to look at and used for the check on the next line, so
    // what is checked is what was saved.
    const QImage picture = savePicture(widget, name);
    expectShown(picture, *widget->window(), shows);
    expectTextsShown(*widget->window(), texts);
}

} // namespace

TEST(TailscalePictures, EveryPageStateInThreeLanguages)
{
    ClockScope clock;
    // Each round builds its model and pages after the language is set and destroys them before it
    // is put back, so no widget carries texts over from another language.
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        // Joins the state and the language, so the pictures of one language do not overwrite those
        // of another.
        const auto name = [&](const char* state) { return QStringLiteral("%1-%2").arg(QLatin1String(state), language); };
        FedModel fed;
        TailscaleEndpointData running = fixtureEndpoint();
        fed.feed({ running });
        {
            // One page is fed three states in turn, as a user would see them change, instead of
            // being built anew for each picture.
            std::unique_ptr<QWidget> stack(showInStack(new TailscaleEndpointView(&fed.model, QStringLiteral("ts-ep"))));
            expectPicture(stack.get(), name("endpoint-running"),
                { QStringLiteral("kelvra.tailscale.endpoint.status"), QStringLiteral("kelvra.tailscale.endpoint.thisDevice") },
                { running.backendState.text(), QStringLiteral("workstation"), QStringLiteral("exit-box") });
            const TailscaleEndpointData needsLogin = fixtureEndpoint(QStringLiteral("status-needs-login.json"));
            fed.feed({ needsLogin });
            expectPicture(stack.get(), name("endpoint-needs-login"),
                { QStringLiteral("kelvra.tailscale.endpoint.openAuthURL"), QStringLiteral("kelvra.tailscale.endpoint.authURLQRCode") },
                { needsLogin.backendState.text() });
            // The record used for an endpoint whose daemon has not been heard of: it has a state
            // to show and little else, so only the status part is expected.
            TailscaleEndpointData noState = ZovavuTailscaleDaemonJson::noState(QStringLiteral("ts-ep"));
            fed.feed({ noState });
            expectPicture(stack.get(), name("endpoint-no-state"), { QStringLiteral("kelvra.tailscale.endpoint.status") },
                { noState.backendState.text() });
            // Back to the running status, since the picker in the next block reads it from the
            // same model.
            fed.feed({ running });
        }
        {
            std::unique_ptr<QWidget> stack(showInStack(new TailscaleExitNodePickerView(&fed.model, QStringLiteral("ts-ep"))));
            // Host names are the same in each language, so they can be looked for as text; a
            // translated label could not be named here.
            expectPicture(stack.get(), name("exit-node-picker"), {}, { QStringLiteral("exit-box"), QStringLiteral("old-laptop") });
        }
        {
            // This device, with log-out allowed and an action given. The action does nothing, as
            // the page is only drawn.
            std::unique_ptr<QWidget> stack(showInStack(new TailscalePeerView(*running.self_, QStringLiteral("ts-ep"), true, running.networkName,
                true, [] {}, &fed.store)));
            expectPicture(stack.get(), name("peer-self"), { QStringLiteral("kelvra.tailscale.peer.addresses") },
                { running.self_->tailscaleIPs.first() });
        }
        for (const auto& group : running.userGroups) {
            for (const auto& member : group.peers) {
                // Two peers are enough: build-server stands for the online page with its ping,
                // old-laptop for the offline one.
                if (member.hostName != QLatin1String("build-server") && member.hostName != QLatin1String("old-laptop")) {
                    continue;
                }
                auto* page = new TailscalePeerView(member, QStringLiteral("ts-ep"), false, QString(), false, {}, &fed.store);
                std::unique_ptr<QWidget> stack(showInStack(page));
                const QStringList peer { member.tailscaleIPs.first() };
                if (member.online) {
                    // Taken before any ping, while the section has only its start button.
                    expectPicture(stack.get(), name("peer-online-no-data"), { QStringLiteral("kelvra.tailscale.ping.start") }, peer);
                    // Goes out of scope before the page does, so the ping is stopped further down
                    // within the same block and must not be started again after that.
                    PendingPing pending;
                    page->pingModel()->setStartPing(pending.start());
                    page->pingModel()->start(QStringLiteral("ts-ep"), member.tailscaleIPs.first());
                    // Drawn before the first reply is sent, because that reply ends the
                    // "connecting" state.
                    expectPicture(stack.get(), name("peer-ping-connecting"), { QStringLiteral("kelvra.tailscale.ping.connecting") }, peer);
                    ASSERT_TRUE(waitUntil([&] { return pending.handler != nullptr; }));
                    // Six samples of different height give the chart a line with a visible peak at
                    // 30.1.
                    for (double ms : { 12.0, 14.5, 11.2, 30.1, 13.3, 12.8 }) {
                        pending.handler->onPingResult({ ms, true, QString(), QStringLiteral("192.0.2.7:41641"), QString() });
                    }
                    expectPicture(stack.get(), name("peer-ping-direct"),
                        { QStringLiteral("kelvra.tailscale.ping.latencyLine"), QStringLiteral("kelvra.tailscale.ping.chart"),
                            QStringLiteral("kelvra.tailscale.ping.endpoint") },
                        { QStringLiteral("192.0.2.7:41641") });
                    // Follows the direct replies in the same run, so the chart stays while the
                    // endpoint gives way to the relay region.
                    pending.handler->onPingResult({ 45.6, false, QStringLiteral("fra"), QString(), QString() });
                    expectPicture(stack.get(), name("peer-ping-relayed"),
                        { QStringLiteral("kelvra.tailscale.ping.chart"), QStringLiteral("kelvra.tailscale.ping.derpRegion") },
                        { QStringLiteral("fra") });
                    // A failed reply does not end the ping, so the button still reads as the one
                    // that stops it.
                    pending.handler->onPingResult({ 0, false, QString(), QString(), QStringLiteral("ping timed out") });
                    expectPicture(stack.get(), name("peer-ping-error"), { QStringLiteral("kelvra.tailscale.ping.stop") },
                        { QStringLiteral("ping timed out") });
                    // Brings the start button back for the last picture and ends the run while
                    // `pending` still exists.
                    page->pingModel()->stop();
                    expectPicture(stack.get(), name("peer-ping-stopped"), { QStringLiteral("kelvra.tailscale.ping.start") });
                } else {
                    expectPicture(stack.get(), name("peer-offline"), { QStringLiteral("kelvra.tailscale.peer.details") }, peer);
                }
            }
        }
        {
            QWidget host;
            host.resize(480, 420);
            host.show();
            TailscaleSSHLauncher launcher(&host, &fed.store);
            // The first peer of the second group is build-server, which is online and has host
            // keys.
            TailscalePeerData target = running.userGroups[1].peers[0];
            PlatformSheet* sheet = launcher.showPrompt(target, QStringLiteral("ts-ep"));
            // Taller than the host widget, so the picture is grabbed from the sheet itself and not
            // from the host's window; that is also why expectPicture is not used here.
            sheet->resize(480, 520);
            // Lets the new size reach the layout before the picture is taken.
            QApplication::processEvents();
            const QImage picture = sheet->grab().toImage();
            keepPicture(picture, QStringLiteral("tailscale"), name("ssh-prompt"));
            expectShown(picture, *sheet, { QStringLiteral("kelvra.sshPrompt.connect"), QStringLiteral("kelvra.sshPrompt.cancel") });
            // Closes the sheet while the launcher and the host widget still exist.
            sheet->reject();
        }
    }
}
