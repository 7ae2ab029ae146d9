/*
 * Builds a StatusBarController whose callbacks lead back into the fixture: some count calls or
 * collect alerts, others hand out values that a test sets. The lambdas read those members when
 * they are called, so a test can change the readiness or an error between two clicks. Tunnel
 * status takes the other way: a test sets it on the peer, and the environments carry it to the
 * controller. The free functions build messages and groups for the tests to feed in, and find menu
 * actions by object name.
 */
#pragma once
// The tray controller over a scripted command-channel peer in place of kelvra-system, with
// its window, end and alert recorded, and builders of the engine's frames.

#include "Library/core/CancellableSleep.h"
#include "Library/core/DomainError.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/StatusBarController.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kelvra::test {

inline ZovavuStatusMessage traffic(qint64 up, qint64 down)
{
    ZovavuStatusMessage message;
    message.trafficAvailable = true;
    message.uplink = up;
    message.downlink = down;
    return message;
}

inline ZovavuOutboundGroup group(const QString& tag, const QString& selected, QList<std::pair<QString, qint32>> outbounds, bool selectable = true)
{
    // Filled by position, so the order must follow the struct. The type stays "selector" even when
    // selectable is false.
    ZovavuOutboundGroup value { tag, QStringLiteral("selector"), selectable, selected, true, {} };
    for (const auto& [outbound, delay] : outbounds) {
        // An outbound with a delay of 120 gets the fixed time, one with 0 gets time 0 as well.
        value.items.append({ outbound, QStringLiteral("vless"), delay > 0 ? 1'700'000'000'000 : 0, delay });
    }
    return value;
}

// Looks through this menu's own actions, not its submenus, and returns null when no name matches.
inline QAction* action(QMenu* menu, const QString& name)
{
    for (QAction* item : menu->actions()) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

// A controller over the scripted peer, with its window, end and alert recorded.
class TrayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        StatusBarController::Environment environment;
        // A virtual call, which reaches a derived fixture's answer because SetUp runs after
        // construction.
        environment.useSystemTray = usesSystemTray();
        environment.openApp = [this] { ++opened; };
        environment.quit = [this] { ++quits; };
        environment.presentError = [this](const QString& description) { alerts.append(description); };
        environment.selectedRegion = [this] { return region; };
        // QObject's own name signal stands in for a region signal. With context as the receiver,
        // the connection ends when that object is destroyed.
        environment.watchRegion = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(&regionNotifier, &QObject::objectNameChanged, context, changed);
        };
        environment.appliedTunnel = [this] { return applied; };
        environment.prepareConnect = [this]() -> QCoro::Task<StatusBarConnectReadiness> { co_return readiness; };
        environment.presentDisclosure = [this] { ++disclosures; };
        environment.connect = [this]() -> QCoro::Task<void> {
            ++connects;
            if (connectError) {
                throw DomainError(QStringLiteral("test"), 1, *connectError);
            }
            co_return;
        };
        environment.stop = [this](ExtensionProfile&) -> QCoro::Task<void> {
            ++stops;
            // The pause gives tests time to observe a stop in progress; the error is looked at
            // only afterwards.
            co_await sleepFor(std::chrono::milliseconds(200));
            if (stopError) {
                throw DomainError(QStringLiteral("test"), 2, *stopError);
            }
        };
        controller = std::make_unique<StatusBarController>(environments, environment);
    }

    // The tunnel installed and in `status`, as the environments see it.
    void tunnel(TunnelStatus status)
    {
        // The peer has the status before the install and the reload, and the wait then confirms
        // that the profile reports it. A failed ASSERT here returns from this helper only, not
        // from the test.
        peer.setTunnelStatus(status);
        await(ExtensionProfile::install());
        await(environments.reload());
        ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile() && environments.extensionProfile()->status() == status; }));
    }

    // Only the tests of the real tray show one.
    virtual bool usesSystemTray() const { return false; }

    // The region manager's choice of another region.
    void selectRegion(std::optional<KelvraRegionItem> selected)
    {
        region = std::move(selected);
        // The region is stored first because the watcher runs inside this call and may read it. Qt
        // signals only a changed name, so a region with the same countryName notifies nobody.
        regionNotifier.setObjectName(region ? region->countryName : QString());
    }

    QMenu* menu() const { return controller->menu(); }
    // Needs the groups item to exist, as the action is used without a null check.
    QMenu* groupsMenu() const { return action(menu(), QStringLiteral("kelvra.tray.groupsItem"))->menu(); }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    // Declared after the peer and the environments, so it is destroyed before them.
    std::unique_ptr<StatusBarController> controller;
    int opened = 0;
    int quits = 0;
    int connects = 0;
    StatusBarConnectReadiness readiness = StatusBarConnectReadiness::ready;
    int disclosures = 0;
    std::optional<QString> connectError;
    int stops = 0;
    std::optional<QString> stopError;
    std::optional<KelvraRegionItem> region;
    QObject regionNotifier;
    std::optional<KelvraAppliedTunnel> applied;
    QStringList alerts;
};

} // namespace kelvra::test
