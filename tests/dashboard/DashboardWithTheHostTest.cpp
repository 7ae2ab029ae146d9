// The dashboard against the real kelvra-system: the start button brings the tunnel up and
// connects the shared client, the status card shows the host's own memory figure, a routing
// mode choice reaches the engine and comes back published, a profile switch while connected
// reloads the host once, and the stop button takes it down.

#include "ApplicationLibrary/dashboard/ActiveDashboardView.h"
#include "ApplicationLibrary/dashboard/ClashModeCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardLine.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/OverviewView.h"
#include "ApplicationLibrary/dashboard/OverviewViewModel.h"
#include "ApplicationLibrary/dashboard/StartStopButton.h"
#include "ApplicationLibrary/dashboard/StartStopViewModel.h"
#include "ApplicationLibrary/dashboard/StatusCard.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/dashboard/DashboardTestSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QHBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Runs the dashboard's widgets against a real host process in one long scenario, since each step
// needs the state left by the one before: start, mode choice, profile switch, stop. The buttons
// and cards send the requests, and the results come back through the shared CommandClient and the
// ExtensionProfile status. Those arrive from another process at their own pace, so the test polls
// with waitUntil and a generous limit before checking. SetUp adds the dashboard's settings on top
// of the tunnel test's own.
class DashboardWithTheHostTest : public TunnelTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so this class's overrides are applied
        // and withdrawn while the tunnel test's surroundings are in place.
        TunnelTest::SetUp();
        resetDashboardState();
        Variant::useSystemExtension = true;
        SystemExtension::shared().setInstalled(true);
    }
    void TearDown() override
    {
        SystemExtension::shared().resetInstalled();
        TunnelTest::TearDown();
    }
};

// Finds the line by its object name, so renaming it in the status card breaks this lookup at run
// time and not at compile time.
QString memoryText(QWidget& root) { return child<DashboardCardLine>(root, QStringLiteral("dashboard.status.memory"))->value(); }

} // namespace

TEST_F(DashboardWithTheHostTest, startModeSwitchAndStopReachTheHost)
{
    // Held until the end of the test, because both configurations refer to its port.
    const std::unique_ptr<QTcpServer> alive = listener();
    const qint64 first = selectProfile(loopbackConfiguration(alive->serverPort(), closedPort()), QStringLiteral("Home"));
    const qint64 second = selectProfile(loopbackConfiguration(alive->serverPort(), closedPort()), QStringLiteral("Office"));
    // Set explicitly after both profiles exist, so the run starts on the first one and the later
    // switch to the second is a real change.
    SharedPreferences::selectedProfileID.set(first);

    ExtensionEnvironments environments;
    await(ExtensionProfile::install());
    await(environments.reload());
    ASSERT_NE(environments.extensionProfile(), nullptr);
    CommandClient* client = environments.commandClient();

    // Adding the widgets to the layout makes them the window's children. The window is declared
    // after the environments and so is destroyed before them, while the objects its widgets use
    // still exist.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* button = new StartStopButton(environments, true);
    auto* status = new StatusCard(client);
    auto* mode = new ClashModeCard(client);
    row->addWidget(button);
    row->addWidget(status);
    row->addWidget(mode);
    window.resize(1000, 240);
    window.show();
    // No status has arrived yet, so the card shows its placeholder; the wait further down depends
    // on this exact text.
    EXPECT_EQ(memoryText(*status), QStringLiteral("..."));

    await(button->model()->press());
    // The end of press() does not mean the tunnel is up, so the status is waited for, and after it
    // the client's connection, which follows separately.
    ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == TunnelStatus::connected; }, std::chrono::seconds(20)));
    EXPECT_FALSE(button->alerts()->alert().has_value());
    ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }, std::chrono::seconds(10)));

    // The host reports its own resident memory: a real figure, never the placeholder or zero.
    ASSERT_TRUE(waitUntil([&] { return memoryText(*status) != QStringLiteral("..."); }, std::chrono::seconds(10)));
    // Zero goes through the same formatter as the card's value, so the comparison holds however
    // the unit is written.
    EXPECT_NE(memoryText(*status), ZovavuFormatMemoryBytes(0));

    // The configuration's clash-mode rules give the modes; a choice comes back published.
    ASSERT_TRUE(waitUntil([&] { return client->clashModeList().contains(QStringLiteral("Direct")); }, std::chrono::seconds(10)))
        << client->clashModeList().join(u',').toStdString();
    // The mode starts as Rule, so seeing Direct afterwards can only come from the choice made
    // next.
    EXPECT_EQ(client->currentClashMode(), QStringLiteral("Rule"));
    mode->choose(QStringLiteral("Direct"), false);
    EXPECT_TRUE(waitUntil([&] { return client->currentClashMode() == QStringLiteral("Direct"); }, std::chrono::seconds(10)));
    EXPECT_FALSE(mode->alerts()->alert().has_value());

    // A switch while connected stores the choice, tells the environments and reloads the host,
    // which stays connected.
    {
        auto* model = new DashboardViewModel;
        model->setEnvironments(&environments);
        auto* configuration = new DashboardCardConfiguration(model);
        await(model->reload());
        ASSERT_TRUE(waitUntil([&] { return !configuration->isLoading(); }));
        auto* view = new ActiveDashboardView(environments, environments.extensionProfile(), model, configuration);
        row->addWidget(view);
        ASSERT_NE(view->overview(), nullptr);
        // Attached before the switch, so an update sent during the call itself is counted too.
        QSignalSpy updates(&environments, &ExtensionEnvironments::selectedProfileUpdate);
        OverviewViewModel* coordinator = view->overview()->coordinator();
        // Returns while the switch is still running. The overview is already disabled on the next
        // line, so the reasserting state begins inside this call.
        coordinator->selectProfile(second, environments.extensionProfile(), &environments);
        EXPECT_FALSE(view->overview()->isEnabled());
        // The end of reasserting marks the end of the switch; the checks below rely on it.
        ASSERT_TRUE(waitUntil([&] { return !coordinator->reasserting(); }, std::chrono::seconds(20)));
        // The streamed text is evaluated just when the expectation fails, that is when an alert
        // exists, so reading its message is sound.
        EXPECT_FALSE(coordinator->alert().has_value()) << coordinator->alert()->message.toStdString();
        EXPECT_EQ(SharedPreferences::selectedProfileID.get(), second);
        EXPECT_EQ(updates.size(), 1);
        EXPECT_TRUE(view->overview()->isEnabled());
        EXPECT_EQ(environments.extensionProfile()->status(), TunnelStatus::connected);
        // The view goes before the model and the configuration it was built on; the layout drops a
        // deleted widget by itself.
        delete view;
        delete model;
    }

    // The same press() that started the tunnel stops it now that it is connected.
    await(button->model()->press());
    EXPECT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == TunnelStatus::disconnected; }, std::chrono::seconds(20)));
}

} // namespace kelvra::test
