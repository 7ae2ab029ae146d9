// The installation buttons: a failure alert without the callback, the reboot notice before
// the callback, and no second installation while one runs.

#include "ApplicationLibrary/dashboard/InstallProfileButton.h"
#include "ApplicationLibrary/dashboard/InstallSystemExtensionButton.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Tests the installation buttons by running their two coroutines, the installation and then the
// callback. Some cases await run() directly and others click the button, so that disabling and
// deletion happen as they do for a user. A failed installation ends in an alert and skips the
// callback, while a successful one may set a notice before calling it. The installed state and the
// scripted install result belong to a shared SystemExtension, so TearDown resets both.
class InstallButtonsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SystemExtension::shared().resetInstalled();
        SystemExtension::shared().resetInstallResult();
    }
    DashboardFixture fixture;
};

} // namespace

TEST_F(InstallButtonsTest, aFailedInstallationAlertsAndSkipsTheCallback)
{
    SystemExtension::shared().setInstalled(false);
    int callbacks = 0;
    auto* button = new InstallSystemExtensionButton([&]() -> QCoro::Task<void> {
        ++callbacks;
        co_return;
    });
    fixture.host(button, QSize(400, 80));
    await(button->run());
    ASSERT_TRUE(button->alerts()->alert().has_value());
    EXPECT_EQ(button->alerts()->alert()->title, QStringLiteral("Failed to install tunnel host"));
    EXPECT_EQ(callbacks, 0);
    // The button is usable again after a failure, so the user can retry.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(InstallButtonsTest, aRebootNoticeComesBeforeTheCallback)
{
    SystemExtension::shared().setInstalled(true);
    SystemExtension::shared().setInstallResult(int(SystemExtension::willCompleteAfterReboot));
    // Tells three outcomes apart: no value means the callback did not run, an empty string that it
    // ran without an alert, and a text that it ran with that alert showing.
    std::optional<QString> alertAtCallback;
    // Declared ahead of the construction because the callback captures the variable by reference;
    // by the time the callback runs, it holds the button.
    InstallSystemExtensionButton* button = nullptr;
    button = new InstallSystemExtensionButton([&]() -> QCoro::Task<void> {
        alertAtCallback = button->alerts()->alert() ? button->alerts()->alert()->message : QString();
        co_return;
    });
    fixture.host(button, QSize(400, 80));
    await(button->run());
    EXPECT_EQ(alertAtCallback, QStringLiteral("Need Reboot"));

    // No result, or a completed one: the callback alone.
    button->alerts()->setAlert(std::nullopt);
    // Cleared so that the value from the first run cannot stand in for the second.
    alertAtCallback.reset();
    SystemExtension::shared().setInstallResult(std::nullopt);
    await(button->run());
    // An optional without a value does not equal an empty string, so this also proves that the
    // callback ran.
    EXPECT_EQ(alertAtCallback, QString());
}

TEST_F(InstallButtonsTest, theButtonIsDisabledWhileItsInstallationRuns)
{
    int installs = 0;
    int callbacks = 0;
    auto* button = new InstallExtensionButton(QStringLiteral("Install Tunnel Host"), QStringLiteral("install tunnel host"),
        [&]() -> QCoro::Task<std::optional<QString>> {
            ++installs;
            // Keeps the installation running long enough for the second click to fall inside it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            co_return std::nullopt;
        },
        [&]() -> QCoro::Task<void> {
            ++callbacks;
            co_return;
        });
    fixture.host(button, QSize(400, 80));
    QTest::mouseClick(button, Qt::LeftButton);
    // The click is handled before mouseClick returns, so the button must be disabled in that same
    // call and not in queued work.
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return callbacks == 1; }));
    // Gives a wrongly accepted second click the chance to show in the counts.
    drain();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(InstallButtonsTest, aCallbackThatDeletesTheButtonKeepsItsCapturesUntilItEnds)
{
    // The engine window reloads its page after an installation, which deletes the button while
    // its callback still runs: the callback's captures must outlive the button.
    auto finished = std::make_shared<QString>();
    InstallExtensionButton* button = nullptr;
    // Both coroutines read their captures through the closure, not from their own frames. Whoever
    // runs them must therefore hold the closures apart from the button, or the label would be gone
    // after the deletion.
    button = new InstallExtensionButton(QStringLiteral("Install Tunnel Host"), QStringLiteral("install tunnel host"),
        [label = QStringLiteral("installed")]() -> QCoro::Task<std::optional<QString>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            Q_UNUSED(label);
            co_return std::nullopt;
        },
        [&button, finished, label = QStringLiteral("reloaded after the button went")]() -> QCoro::Task<void> {
            delete button;
            button = nullptr;
            // Suspends after the deletion, so the last line resumes when the button has gone and
            // reads its captures then.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            *finished = label;
        });
    fixture.host(button, QSize(400, 80));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return !finished->isEmpty(); }));
    // The full text shows that the captured label was still intact at the end.
    EXPECT_EQ(*finished, QStringLiteral("reloaded after the button went"));
}

TEST_F(InstallButtonsTest, profileButtonInstallsTheConfigurationThenCallsBack)
{
    int callbacks = 0;
    auto* button = new InstallProfileButton([&]() -> QCoro::Task<void> {
        ++callbacks;
        co_return;
    });
    fixture.host(button, QSize(400, 80));
    await(button->run());
    EXPECT_FALSE(button->alerts()->alert().has_value());
    EXPECT_EQ(callbacks, 1);
}

} // namespace kelvra::test
