// The tools page's Tailscale endpoints, driven by scripted status records: the rows, the SSH
// connect menu every row shares, quick connect and the options sheet, and the status
// observer that follows the local tunnel and the controlled remote server.

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/CountingSession.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The status stream as the engine would open it, with the handler kept for the test.
struct ScriptedStatus {
    // Counts the calls of the subscribe function over the life of this object. Closing a stream
    // does not lower it, so the expected numbers in the tests are running totals.
    int subscribes = 0;
    // Handed to each session made here, so the count goes on across subscriptions. It is a shared
    // pointer so that a session can still reach the counter whenever it happens to be closed.
    std::shared_ptr<int> closes = std::make_shared<int>(0);
    // Null until the first subscribe, then replaced by each later one and not reset on a close. A
    // non-null handler therefore proves that some stream was opened, not that one is open now.
    std::shared_ptr<ZovavuTailscaleStatusHandler> handler;

    // The returned function keeps a pointer to this object, so the object must stay where it is
    // and outlive the page whose model uses it. The tests declare it before the stack that holds
    // the page, which makes it go later.
    TailscaleStatusViewModel::Subscribe subscribe()
    {
        // The body has no co_await, so once it begins, the count, the handler and the session
        // follow in one go. A test that has seen the count rise can rely on the handler being the
        // new one.
        return [this](std::shared_ptr<ZovavuTailscaleStatusHandler> h) -> QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>> {
            ++subscribes;
            handler = h;
            co_return std::make_shared<CountingSession>(closes);
        };
    }
    // Needs a handler, so a test waits for the subscription first. The list goes to the latest
    // handler and is the complete state: sending two endpoints after one gives two rows, not
    // three.
    void send(const QList<TailscaleEndpointData>& endpoints) { handler->onStatusUpdate(ZovavuTailscaleStatusUpdate { endpoints }); }
};

// Records the sessions the SSH window group is asked to open, and whether an options sheet
// was still on screen at that moment.
struct RecordingWindows {
    QList<TailscaleSSHPresentedSession> opened;
    // Gathered with "or" and not reset, so one false at the end speaks for all windows opened so
    // far in the same pass.
    bool sheetWasOpen = false;
    // The builder captures this object and writes to the two members above, which are therefore
    // declared first. The group calls it at the moment a window is wanted, which makes it the
    // right place to look for a sheet.
    KelvraWindowGroup<TailscaleSSHPresentedSession> group { QStringLiteral("tailscaleSSH"), QSize(880, 560),
        [this](const TailscaleSSHPresentedSession& session) -> QWidget* {
            opened.append(session);
            // A sheet is looked for among the top-level windows of the whole application, not
            // under the page, so one that has lost its parent but is still visible is caught too.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                sheetWasOpen = sheetWasOpen || (qobject_cast<PlatformSheet*>(widget) && widget->isVisible());
            }
            // An empty widget is enough, because the tests judge the recorded session and not the
            // window.
            return new QWidget;
        } };
    // Declared after the group: members are destroyed in reverse order, so the shared instance
    // stops pointing at the group before the group itself goes.
    SharedInstance<KelvraWindowGroup<TailscaleSSHPresentedSession>>::Scope installed { group };
};

// The defaults describe a peer that the SSH menu offers. Each of the three flags takes away one
// condition for that, so a test can show that a single lacking one is enough to drop the peer.
TailscalePeerData sshPeer(const QString& stableID, const QString& hostName, bool online = true, bool keys = true, bool address = true)
{
    TailscalePeerData peer;
    peer.stableID = stableID;
    peer.hostName = hostName;
    peer.dnsName = hostName + QStringLiteral(".tailnet.ts.net.");
    peer.online = online;
    if (keys) {
        peer.sshHostKeys = { QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + stableID };
    }
    if (address) {
        peer.tailscaleIPs = { QStringLiteral("100.64.0.%1").arg(hostName.size()) };
    }
    return peer;
}

// The outer list holds one entry per user group and the inner one that group's peers, which
// explains the double braces at the calls.
TailscaleEndpointData endpoint(const QString& tag, const QList<QList<TailscalePeerData>>& groups)
{
    TailscaleEndpointData data;
    data.endpointTag = tag;
    data.backendState = ZovavuTailscaleBackendState::fromText(QStringLiteral("Running"));
    // Numbering starts at 1 for each endpoint, so the first groups of two endpoints belong to the
    // same user ID.
    qint64 user = 1;
    for (const QList<TailscalePeerData>& peers : groups) {
        TailscaleUserGroupData group;
        group.userID = user++;
        group.loginName = QStringLiteral("user%1@example.com").arg(group.userID);
        group.peers = peers;
        data.userGroups.append(group);
    }
    return data;
}

// Looks the rows up anew at each call, in the order of the page's children. The tests take that
// for the order in which the endpoints were sent.
QList<NavigationLink*> endpointRows(ToolsView* page)
{
    QList<NavigationLink*> rows;
    for (NavigationLink* link : page->findChildren<NavigationLink*>(QStringLiteral("kelvra.tools.endpoint"))) {
        rows.append(link);
    }
    return rows;
}

// The row must have a title label; there is no check for null.
QString rowTitle(QWidget* row) { return row->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title))->text(); }

QStringList menuEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions()) {
        // Brackets keep a section heading apart from an entry with the same text, so comparing two
        // lists also compares where the headings stand.
        entries.append(action->isSeparator() ? QStringLiteral("[") + action->text() + QStringLiteral("]") : action->text());
    }
    return entries;
}

// The first match wins. With the menu alpha, beta, alpha this finds the alpha of the first
// endpoint, so the second one has to be reached by its index. Answers null when nothing matches,
// and separators do not count.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text && !action->isSeparator()) {
            return action;
        }
    }
    return nullptr;
}

// The page with `menu` open beside the given row, in test-output/tools/<name>.png.
void saveMenuPicture(QWidget* window, QWidget* row, QMenu* menu, const QString& name)
{
    menu->adjustSize();
    // popup() returns at once, where exec() would block the test. The point is a third across and
    // halfway down the row, for a row of 300 by 40 at (100, 20), and the same point is used for
    // painting below.
    menu->popup(row->mapToGlobal(QPoint(row->width() / 3, row->height() / 2)));
    QApplication::processEvents();
    // An open menu is a window of its own and so is not part of this grab. It is grabbed
    // separately and painted over the picture.
    QImage picture = window->grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(row->mapTo(window, QPoint(row->width() / 3, row->height() / 2)), menu->grab());
    // The painter has to let go of the image before the image is passed on.
    painter.end();
    keepPicture(picture, QStringLiteral("tools"), name);
    // The menu is hidden and not deleted, since the caller goes on to trigger its actions.
    menu->hide();
}

} // namespace

// The steps build on each other within one language: the rows and the menu made from the second
// status record serve all later steps, and the list of opened windows grows from 0 to 1 to 2. A
// new step that sends a status or opens a window shifts what follows.
TEST(ToolsEndpoints, RowsTheSharedSSHMenuQuickConnectAndTheOptionsSheet)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        SCOPED_TRACE(language.toStdString());
        LanguageScope scope(language);
        // Exact wording is compared in English alone; in other languages the test looks at object
        // names, counts and the endpoint tags, which are not translated.
        const bool english = language == QLatin1String("en");
        // Preferences outlive a pass of the loop. The previous language leaves nAlpha as a
        // quick-connect peer, and remembered values would change what quick connect picks.
        SharedPreferences::tailscaleSSHQuickConnectPeers.set({});
        SharedPreferences::tailscaleSSHRememberedUsernames.set({});
        SharedPreferences::tailscaleSSHRememberedTerminalTypes.set({});
        RecordingWindows windows;
        ExtensionEnvironments environments;
        ScriptedTunnelControl door;
        door.setStatusNow(TunnelStatus::connected);
        TailscaleSSHPeerStore store;
        ScriptedStatus status;
        auto* page = new ToolsView(environments, door, {}, &store);
        // Set before the page is shown, because the page subscribes as it appears and has to find
        // the scripted stream then.
        page->tailscaleModel()->setSubscribe(status.subscribe());
        std::unique_ptr<QWidget> stack(showInStack(page, QSize(560, 640)));
        ASSERT_TRUE(waitUntil([&] { return status.handler != nullptr; }));
        auto* section = page->findChild<FormSection*>(QStringLiteral("kelvra.tools.endpoints"));
        // isHidden() asks about the section's own state, whereas isVisible() would also be false
        // because of a hidden parent. Without a status there is nothing to list yet.
        EXPECT_TRUE(section->isHidden());

        // One endpoint: "Tailscale", and its only candidate as a single entry.
        status.send({ endpoint(QStringLiteral("ts-home"), { { sshPeer(QStringLiteral("nAlpha"), QStringLiteral("alpha")) } }) });
        settle();
        EXPECT_FALSE(section->isHidden());
        ASSERT_EQ(endpointRows(page).size(), 1);
        EXPECT_EQ(rowTitle(endpointRows(page).first()), QStringLiteral("Tailscale"));
        {
            // The caller owns the menu. With a single candidate there is neither a heading nor a
            // choice, just one action that connects.
            std::unique_ptr<QMenu> menu(page->sshMenu());
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("kelvra.tools.connectSSH"));
            if (english) {
                EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Connect via SSH"));
            }
        }

        // Two endpoints: tagged rows; offline peers, peers without keys or addresses are left
        // out; a peer both endpoints report is offered through each.
        status.send({
            endpoint(QStringLiteral("ts-home"),
                { { sshPeer(QStringLiteral("nAlpha"), QStringLiteral("alpha")), sshPeer(QStringLiteral("nOff"), QStringLiteral("offline-box"), false) },
                    { sshPeer(QStringLiteral("nNoKeys"), QStringLiteral("no-keys"), true, false),
                        sshPeer(QStringLiteral("nNoIP"), QStringLiteral("no-address"), true, true, false),
                        sshPeer(QStringLiteral("nBeta"), QStringLiteral("beta")) } }),
            endpoint(QStringLiteral("ts-work"), { { sshPeer(QStringLiteral("nAlpha"), QStringLiteral("alpha")) } }),
        });
        settle();
        const QList<NavigationLink*> rows = endpointRows(page);
        ASSERT_EQ(rows.size(), 2);
        if (english) {
            EXPECT_EQ(rowTitle(rows[0]), QStringLiteral("Tailscale: ts-home"));
            EXPECT_EQ(rowTitle(rows[1]), QStringLiteral("Tailscale: ts-work"));
        } else {
            EXPECT_TRUE(rowTitle(rows[1]).endsWith(QStringLiteral("ts-work")));
        }
        const QList<SSHPeerInfo> candidates = page->sshPeerInfos();
        // Six peers go in and three come out: offline-box, no-keys and no-address each fail one
        // condition, which leaves alpha and beta through ts-home and alpha through ts-work.
        ASSERT_EQ(candidates.size(), 3);
        // The ID joins the endpoint tag and the stable ID with a line break, so the same machine
        // reached through two endpoints stays two candidates. The order follows the endpoints,
        // then their user groups, then the peers.
        EXPECT_EQ(candidates[0].id(), QStringLiteral("ts-home\nnAlpha"));
        EXPECT_EQ(candidates[1].id(), QStringLiteral("ts-home\nnBeta"));
        EXPECT_EQ(candidates[2].id(), QStringLiteral("ts-work\nnAlpha"));
        std::unique_ptr<QMenu> menu(page->sshMenu(rows[0]));
        const QStringList entries = menuEntries(menu.get());
        // Index 0 is the heading, whose text depends on the language, so it is skipped here and
        // checked by kind below. The entries follow at 1 to 3.
        EXPECT_EQ(entries.mid(1), (QStringList { QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("alpha") }));
        EXPECT_TRUE(menu->actions().first()->isSeparator());
        {
            // Every row shows the same menu.
            std::unique_ptr<QMenu> second(page->sshMenu(rows[1]));
            EXPECT_EQ(menuEntries(second.get()), entries);
        }
        savePicture(stack.get(), QStringLiteral("tools-endpoints-%1").arg(language));
        saveMenuPicture(stack->window(), rows[0], menu.get(), QStringLiteral("tools-ssh-menu-%1").arg(language));

        // A quick-connect peer with nothing remembered: a window at once, as root.
        SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("nAlpha") });
        // Index 3 is the alpha of ts-work. Looking it up by text would give the one of ts-home at
        // index 1, and the tag checked below would differ.
        menu->actions()[3]->trigger();
        ASSERT_TRUE(waitUntil([&] { return windows.opened.size() == 1; }));
        EXPECT_EQ(windows.opened[0].username, QStringLiteral("root"));
        EXPECT_EQ(windows.opened[0].terminalType, QStringLiteral("xterm-256color"));
        EXPECT_EQ(windows.opened[0].endpointTag, QStringLiteral("ts-work"));
        EXPECT_EQ(windows.opened[0].hostName, QStringLiteral("alpha"));
        EXPECT_EQ(windows.opened[0].peerAddress, QStringLiteral("100.64.0.5"));
        EXPECT_FALSE(windows.sheetWasOpen);

        // Another peer: the options sheet; cancelling opens nothing.
        entry(menu.get(), QStringLiteral("beta"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->findChild<PlatformSheet*>() != nullptr; }));
        auto* sheet = page->findChild<PlatformSheet*>();
        EXPECT_GE(sheet->minimumWidth(), 360);
        EXPECT_GE(sheet->minimumHeight(), 220);
        sheet->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.cancel"))->click();
        // Waits for the sheet to be deleted, not just hidden; otherwise the next search for a
        // sheet could find this old one.
        ASSERT_TRUE(waitUntil([&] { return page->findChild<PlatformSheet*>() == nullptr; }));
        // Gives a window opened late, after the sheet has gone, the time to show up in the count.
        settle();
        EXPECT_EQ(windows.opened.size(), 1);

        // Connecting from the sheet: the window opens once the sheet is gone.
        entry(menu.get(), QStringLiteral("beta"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return page->findChild<PlatformSheet*>() != nullptr; }));
        auto* prompt = page->findChild<TailscaleSSHPromptView*>();
        auto* connectButton = prompt->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.connect"));
        // A click on a disabled button does nothing, so the test would hang in the next wait
        // without this one.
        ASSERT_TRUE(waitUntil([&] { return connectButton->isEnabled(); }));
        connectButton->click();
        ASSERT_TRUE(waitUntil([&] { return windows.opened.size() == 2; }));
        EXPECT_FALSE(windows.sheetWasOpen);
        EXPECT_EQ(windows.opened[1].hostName, QStringLiteral("beta"));
        EXPECT_EQ(windows.opened[1].endpointTag, QStringLiteral("ts-home"));
        // Two sessions need different identifiers to count as two windows.
        EXPECT_NE(windows.opened[1].identifier, windows.opened[0].identifier);

        // A row opens its endpoint's page.
        rows[1]->click();
        settle();
        // Searched from the stack, because the opened page is pushed there beside the tools page
        // and is not a child of it.
        auto* endpointPage = stack->findChild<TailscaleEndpointView*>();
        ASSERT_NE(endpointPage, nullptr);
        EXPECT_EQ(endpointPage->windowTitle(), QStringLiteral("ts-work"));
    }
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({});
}

TEST(ToolsEndpoints, TheStatusObserverFollowsTheLocalTunnelAndTheRemoteServer)
{
    ExtensionEnvironments environments;
    ScriptedTunnelControl door;
    TailscaleSSHPeerStore store;
    ScriptedStatus status;
    // Empty means that this device is controlled. The page reads it through a reference, so
    // changing it has no effect until the page is told to ask again, by the signal or by
    // appearing.
    std::optional<QString> remote;
    auto* page = new ToolsView(environments, door, [&remote] { return remote; }, &store);
    TailscaleStatusViewModel* model = page->tailscaleModel();
    model->setSubscribe(status.subscribe());
    auto* debug = page->findChild<QWidget*>(QStringLiteral("kelvra.tools.debug"));
    std::unique_ptr<QWidget> stack(showInStack(page));
    settle();

    // Locally: nothing while disconnected; a subscription at connected or reasserting, a
    // close with the endpoints cleared at anything else.
    EXPECT_EQ(status.subscribes, 0);
    // The steps run on one page, so each starts from the state the previous one left. Reasserting
    // after connected keeps the stream and the total stays 1; reasserting after disconnecting
    // finds none and opens a second. The last column is the running total.
    const struct {
        TunnelStatus status;
        bool subscribed;
        int subscribes;
    } steps[] = {
        { TunnelStatus::connecting, false, 0 },
        { TunnelStatus::connected, true, 1 },
        { TunnelStatus::reasserting, true, 1 },
        { TunnelStatus::disconnecting, false, 1 },
        { TunnelStatus::reasserting, true, 2 },
        { TunnelStatus::disconnected, false, 2 },
        { TunnelStatus::invalid, false, 2 },
        { TunnelStatus::connected, true, 3 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.status));
        door.setStatusNow(step.status);
        // Checked straight after the status change: the model's own answer has to follow at once,
        // while the call that opens the stream may come later and is waited for.
        EXPECT_EQ(model->isSubscribed(), step.subscribed);
        ASSERT_TRUE(waitUntil([&] { return status.subscribes == step.subscribes; }));
        if (step.subscribed) {
            ASSERT_TRUE(waitUntil([&] { return status.handler != nullptr; }));
            // Besides the check below, this fills the model and the store, so that the next
            // closing step has something to clear.
            status.send({ endpoint(QStringLiteral("ts-home"), { { sshPeer(QStringLiteral("nAlpha"), QStringLiteral("alpha")) } }) });
            EXPECT_EQ(model->endpoints().size(), 1);
        } else {
            EXPECT_TRUE(model->endpoints().isEmpty());
            EXPECT_TRUE(store.sshPeers().isEmpty());
        }
    }
    EXPECT_FALSE(debug->isHidden());

    // A controlled remote server: the stream of this device closes and one opens for the
    // server; another server closes and subscribes again; the Debug section goes with the
    // same answer.
    door.setStatusNow(TunnelStatus::disconnected);
    // Read once the local stream from the last step has been closed, so the one further close
    // expected below belongs to the stream of server 1.
    const int closesBefore = *status.closes;
    remote = QStringLiteral("1");
    Q_EMIT environments.currentRemoteServerChanged();
    EXPECT_TRUE(model->isSubscribed());
    EXPECT_TRUE(debug->isHidden());
    // Three local subscriptions from the steps plus this one.
    ASSERT_TRUE(waitUntil([&] { return status.subscribes == 4; }));
    remote = QStringLiteral("2");
    Q_EMIT environments.currentRemoteServerChanged();
    ASSERT_TRUE(waitUntil([&] { return status.subscribes == 5 && *status.closes == closesBefore + 1; }));
    EXPECT_TRUE(model->isSubscribed());
    // The local tunnel's status does not touch a remote engine's stream.
    door.setStatusNow(TunnelStatus::disconnecting);
    EXPECT_TRUE(model->isSubscribed());
    // Back on this device with its tunnel down: closed, nothing opened.
    remote.reset();
    Q_EMIT environments.currentRemoteServerChanged();
    EXPECT_FALSE(model->isSubscribed());
    EXPECT_FALSE(debug->isHidden());
    // Lets a subscription that was queued by mistake run before the total is compared.
    settle();
    EXPECT_EQ(status.subscribes, 5);

    // A page that appears while a remote server is controlled subscribes at once.
    ScriptedStatus second;
    // No signal is sent, so the new page has to read this value by itself when it is shown.
    remote = QStringLiteral("3");
    auto* remotePage = new ToolsView(environments, door, [&remote] { return remote; }, &store);
    remotePage->tailscaleModel()->setSubscribe(second.subscribe());
    std::unique_ptr<QWidget> remoteStack(showInStack(remotePage));
    ASSERT_TRUE(waitUntil([&] { return second.subscribes == 1; }));
    EXPECT_TRUE(remotePage->findChild<QWidget*>(QStringLiteral("kelvra.tools.debug"))->isHidden());
}
