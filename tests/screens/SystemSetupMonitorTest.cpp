// The system-setup monitor against Library's stand-ins: launch, refresh, activation requests,
// the poll loop and the install-folder rule, and the real activation check with the real
// tunnel host program.

#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/screens/SetupTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvra {
namespace {

using test::await;
using test::SetupHarness;
using test::waitUntil;
using Kind = KelvraExtensionSetupState::Kind;
using Failure = KelvraSystemExtensionActivation::Failure;
using Status = HelperServiceManager::Status;

// Drives the setup monitor through launch, refresh and requestActivation and compares its state
// and the harness's call counts with what the situation should give. Every test builds its own
// SetupHarness, whose arguments set whether the tunnel service counts as installed and which
// status the helper reports; SystemExtension::shared() can flip the installed answer later in a
// test. Direct calls are awaited before results are read, while changes that only the poll loop
// can bring are waited for with waitUntil. Where only later checks matter, the isInstalled count
// is saved first and compared afterwards.
Kind kind(SetupHarness& harness)
{
    return harness.monitor().state().extensionState.kind();
}

TEST(KelvraSystemSetupMonitorTest, InstalledGivesActiveWithoutActivationOrPolling)
{
    SetupHarness harness(true, Status::enabled);
    await(harness.monitor().launch());
    EXPECT_EQ(kind(harness), Kind::active);
    EXPECT_EQ(harness.monitor().state().helperState, KelvraHelperSetupState::enabled);
    EXPECT_FALSE(harness.monitor().isPolling());
    // Launch makes the install call even when the service is already there; only the activation
    // request is left out.
    EXPECT_EQ(harness.calls().install, 1);
    EXPECT_EQ(harness.calls().ensureActive, 0);
    // An enabled helper is updated at launch, not registered a second time.
    EXPECT_EQ(harness.calls().updateRootHelper, 1);
    EXPECT_EQ(harness.calls().registerRootHelper, 0);
}

TEST(KelvraSystemSetupMonitorTest, NotInstalledAwaitsApprovalAndChecksAgainOneIntervalLater)
{
    SetupHarness harness(false);
    await(harness.monitor().launch());
    EXPECT_EQ(kind(harness), Kind::awaitingApproval);
    EXPECT_EQ(harness.calls().ensureActive, 1);
    EXPECT_TRUE(harness.monitor().isPolling());
    // Launch makes checks of its own, so the loop's work is measured from here and not from zero.
    const int checks = harness.calls().isInstalled;
    ASSERT_TRUE(waitUntil([&] { return harness.calls().isInstalled > checks; }));
    // Exactly one more check: this relies on waitUntil returning before a second interval has
    // passed.
    EXPECT_EQ(harness.calls().isInstalled, checks + 1);
    EXPECT_EQ(kind(harness), Kind::awaitingApproval);
}

TEST(KelvraSystemSetupMonitorTest, ThePollLoopEndsAtTheFirstActiveEvenWhileTheHelperNeedsApproval)
{
    SetupHarness harness(false, Status::requiresApproval);
    await(harness.monitor().launch());
    ASSERT_TRUE(harness.monitor().isPolling());
    // Nothing calls refresh after this, so the change to active below can only come from the poll
    // loop.
    SystemExtension::shared().setInstalled(true);
    ASSERT_TRUE(waitUntil([&] { return kind(harness) == Kind::active; }));
    // Read without a further wait: polling has to be over by the time the active state can be
    // seen, not one interval later.
    EXPECT_FALSE(harness.monitor().isPolling());
    EXPECT_EQ(harness.monitor().state().helperState, KelvraHelperSetupState::requiresApproval);
    EXPECT_TRUE(harness.monitor().state().helperReminderNeeded());
    const int checks = harness.calls().isInstalled;
    // A loop that went on would check again within three of its intervals.
    EXPECT_FALSE(waitUntil([&] { return harness.calls().isInstalled != checks; }, 3 * SetupHarness::pollInterval));
    // A later refresh that finds it gone again starts a new loop.
    SystemExtension::shared().setInstalled(false);
    await(harness.monitor().refresh());
    EXPECT_TRUE(harness.monitor().isPolling());
}

TEST(KelvraSystemSetupMonitorTest, TwoQuickRequestsMakeOneActivationCall)
{
    SetupHarness harness(false);
    // Keeps the first activation unfinished, so that the second request really overlaps it.
    harness.holdActivation();
    // Not awaited yet, because it can finish only after release() below. The order matters: the
    // second request has to come while this one is running.
    auto first = harness.monitor().requestActivation();
    auto second = harness.monitor().requestActivation();
    await(std::move(second)); // returns at once: the first is in flight
    EXPECT_EQ(harness.calls().ensureActive, 1);
    harness.release();
    await(std::move(first));
    EXPECT_EQ(harness.calls().ensureActive, 1);
    // The guard covers only the time a call is in flight. With the first one finished, a new
    // request calls ensureActive again and the count goes from 1 to 2.
    await(harness.monitor().requestActivation());
    EXPECT_EQ(harness.calls().ensureActive, 2);
}

TEST(KelvraSystemSetupMonitorTest, ActivationOutcomesShowUntilTheTunnelServiceIsInstalled)
{
    // One activation outcome and the state it should lead to. A null error means that the
    // activation returns normally.
    struct Case {
        const char* name;
        std::exception_ptr error;
        KelvraExtensionSetupState expected;
    };
    const Case cases[] = {
        {"returns", nullptr, KelvraExtensionSetupState::awaitingApproval()},
        {"approval pending", std::make_exception_ptr(Failure::approvalIsPending()), KelvraExtensionSetupState::awaitingApproval()},
        {"restart required", std::make_exception_ptr(Failure::restartIsRequired()), KelvraExtensionSetupState::rebootRequired()},
        {"not in install folder", std::make_exception_ptr(Failure::notInInstallFolder(QStringLiteral("/opt/kelvra"))),
         KelvraExtensionSetupState::notInApplications()},
        {"program missing", std::make_exception_ptr(Failure::programNotFound(QStringLiteral("/opt/kelvra/kelvra-system"))),
         KelvraExtensionSetupState::failed(QStringLiteral("There is no tunnel service program at /opt/kelvra/kelvra-system (KELVRA_SYSTEM_BIN)."))},
        {"foreign error", std::make_exception_ptr(std::runtime_error("disk on fire")), KelvraExtensionSetupState::failed(QStringLiteral("disk on fire"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the outcome remembered from one case out of the next.
        SetupHarness harness(false);
        harness.failActivationWith(c.error);
        await(harness.monitor().launch());
        // Compares the whole state and not just its kind, so the text of a failed state is checked
        // too.
        EXPECT_EQ(harness.monitor().state().extensionState, c.expected);
        // Refreshes keep showing the outcome while the service is not installed …
        await(harness.monitor().refresh());
        EXPECT_EQ(harness.monitor().state().extensionState, c.expected);
        // … and an installed service clears it for good.
        SystemExtension::shared().setInstalled(true);
        await(harness.monitor().refresh());
        EXPECT_EQ(kind(harness), Kind::active);
        // Gone again, the service gives the plain waiting state and not the old outcome: "restart
        // required" goes from rebootRequired to active to awaitingApproval. The first two cases
        // expect awaitingApproval from the start, so it is the other four that prove the clearing.
        SystemExtension::shared().setInstalled(false);
        await(harness.monitor().refresh());
        EXPECT_EQ(kind(harness), Kind::awaitingApproval);
    }
}

TEST(KelvraSystemSetupMonitorTest, OutsideTheInstallFolderTheServiceIsNotAskedAndARememberedFailureWaits)
{
    SetupHarness harness(false);
    // A restart failure is used because its state differs from both notInApplications and
    // awaitingApproval, so its return at the end cannot be mistaken for either.
    harness.failActivationWith(std::make_exception_ptr(Failure::restartIsRequired()));
    await(harness.monitor().requestActivation());
    ASSERT_EQ(kind(harness), Kind::rebootRequired);
    {
        // A new, empty folder, so the running test program cannot be inside it. Declared before
        // the variable that names it, it is also removed after that variable's scope object is
        // gone.
        QTemporaryDir elsewhere;
        test::ScopedEnvironment installDir("KELVRA_INSTALL_DIR", elsewhere.path().toUtf8());
        const int checks = harness.calls().isInstalled;
        await(harness.monitor().refresh());
        EXPECT_EQ(kind(harness), Kind::notInApplications);
        // An unchanged count shows that the folder rule alone decided the state, before the
        // service was asked.
        EXPECT_EQ(harness.calls().isInstalled, checks);
    }
    {
        // The program's own folder passes.
        test::ScopedEnvironment installDir("KELVRA_INSTALL_DIR", QCoreApplication::applicationDirPath().toUtf8());
        await(harness.monitor().refresh());
        // The failure was only covered by notInApplications, not forgotten: it shows again without
        // a new activation request.
        EXPECT_EQ(kind(harness), Kind::rebootRequired);
    }
}

TEST(KelvraSystemSetupMonitorTest, TheHelperIsRegisteredOrUpdatedAtLaunchByItsStatus)
{
    // A status the helper reports, with the state, calls and reminder that launch should make of
    // it. notFound and notRegistered share the same state and both try to register; only the
    // available flag tells them apart, and with it the reminder. requiresApproval leads to neither
    // call, and Status(42) checks that an unexpected value ends as unknown, also without calls.
    struct Case {
        Status status;
        KelvraHelperSetupState state;
        bool available;
        int registrations;
        int updates;
        bool reminder;
    };
    // A helper missing from this build is nothing the user could turn on, so no reminder.
    const Case cases[] = {
        {Status::notFound, KelvraHelperSetupState::notRegistered, false, 1, 0, false},
        {Status::notRegistered, KelvraHelperSetupState::notRegistered, true, 1, 0, true},
        {Status::enabled, KelvraHelperSetupState::enabled, true, 0, 1, false},
        {Status::requiresApproval, KelvraHelperSetupState::requiresApproval, true, 0, 0, true},
        {Status(42), KelvraHelperSetupState::unknown, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Traced as a number, which also works for the value 42.
        SCOPED_TRACE(int(c.status));
        SetupHarness harness(true, c.status);
        await(harness.monitor().launch());
        EXPECT_EQ(harness.monitor().state().helperState, c.state);
        EXPECT_EQ(harness.monitor().state().helperAvailable, c.available);
        EXPECT_EQ(harness.calls().registerRootHelper, c.registrations);
        EXPECT_EQ(harness.calls().updateRootHelper, c.updates);
        EXPECT_EQ(harness.monitor().state().helperReminderNeeded(), c.reminder);
    }
}

TEST(KelvraSystemSetupMonitorTest, AnEqualStatePublishesNothing)
{
    SetupHarness harness(true, Status::enabled);
    // Attached before the first refresh, so that the change from the initial state is counted. The
    // count adds up over the test: 1 after the first refresh, still 1 after an equal one, 2 once
    // the helper's status differs.
    QSignalSpy changes(&harness.monitor(), &KelvraSystemSetupMonitor::stateChanged);
    await(harness.monitor().refresh());
    await(harness.monitor().refresh());
    EXPECT_EQ(changes.count(), 1);
    harness.setHelperStatus(Status::requiresApproval);
    await(harness.monitor().refresh());
    EXPECT_EQ(changes.count(), 2);
}

TEST(KelvraSystemSetupMonitorTest, WithoutTheSystemExtensionNothingHappens)
{
    SetupHarness harness(false);
    // Switched off after the harness is built but before launch, so both calls below run without
    // the extension.
    Variant::useSystemExtension = false;
    QSignalSpy changes(&harness.monitor(), &KelvraSystemSetupMonitor::stateChanged);
    await(harness.monitor().launch());
    await(harness.monitor().refresh());
    EXPECT_EQ(changes.count(), 0);
    // The state still equals a default-built one, so nothing was filled in quietly without a
    // signal.
    EXPECT_EQ(harness.monitor().state(), KelvraSystemSetupState());
    EXPECT_FALSE(harness.monitor().isPolling());
    // The counts cannot be negative, so a sum of zero means that none of the three calls was made.
    EXPECT_EQ(harness.calls().isInstalled + harness.calls().ensureActive + harness.calls().registerRootHelper, 0);
}

TEST(KelvraSystemSetupMonitorTest, AMonitorThatGoesEndsItsLoop)
{
    SetupHarness harness(false);
    await(harness.monitor().refresh());
    ASSERT_TRUE(harness.monitor().isPolling());
    // The harness and its counters outlive the monitor, so the count can still be read;
    // harness.monitor() must not be used from here on.
    harness.destroyMonitor();
    const int checks = harness.calls().isInstalled;
    // A loop that went on would check again within three of its intervals.
    EXPECT_FALSE(waitUntil([&] { return harness.calls().isInstalled != checks; }, 3 * SetupHarness::pollInterval));
}

// A new user whose tunnel service is not where KELVRA_SYSTEM_BIN says: the real activation
// check fails with a clear text, and copying the program there lets the next poll find it.
TEST(KelvraSystemSetupMonitorTest, TheTunnelServiceCopiedIntoPlaceIsFoundWithinOnePoll)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("kelvra-system"));
    // Set before launch, so that the real check looks for the program in the still empty folder.
    test::ScopedEnvironment bin("KELVRA_SYSTEM_BIN", program.toUtf8());
    SetupHarness harness;
    // This test never calls setInstalled: the change to active at the end has to come from the
    // file itself.
    SystemExtension::shared().resetInstalled();
    harness.useRealActivation();
    await(harness.monitor().launch());
    EXPECT_EQ(harness.monitor().state().extensionState,
              KelvraExtensionSetupState::failed(Failure::programNotFound(program).description()));

    // A file that cannot run is told apart from a missing one.
    QFile placeholder(program);
    // Opening for writing creates an empty file, and a file made this way gets no execute
    // permission.
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();
    // A refresh would go on showing the remembered outcome, so a new request is needed to run the
    // activation check again.
    await(harness.monitor().requestActivation());
    EXPECT_EQ(harness.monitor().state().extensionState,
              KelvraExtensionSetupState::failed(Failure::programNotExecutable(program).description()));
    // QFile::copy does not overwrite an existing file, so the placeholder has to go first.
    ASSERT_TRUE(QFile::remove(program));

    // QFile::copy carries the permissions over, so the copy can be run like the program it came
    // from.
    ASSERT_TRUE(QFile::copy(kelvra::test::kelvraSystemProgram(), program));
    const int checks = harness.calls().isInstalled;
    ASSERT_TRUE(waitUntil([&] { return kind(harness) == Kind::active; }));
    // Allows one check at most after the copy: the first poll must find the program, not some
    // later one.
    EXPECT_LE(harness.calls().isInstalled, checks + 1);
    EXPECT_FALSE(harness.monitor().isPolling());
}

} // namespace
} // namespace kelvra
