// Starting, stopping and observing the real kelvra-system through ExtensionProfile.

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/VPNOperationCoordinator.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

class TunnelControlTest : public TunnelTest { };

TEST_F(TunnelControlTest, ConnectWithAGoodProfileReachesConnectedAndRecordsCoreReady)
{
    // Keeps one loopback port open for the configuration while the test runs, next to another port
    // on which nothing listens.
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    // Called after the profile is selected, because the region is tied to the configuration as it
    // stands at this moment. A profile changed later no longer counts as prepared for it.
    setPrepared(QStringLiteral("nl-ams"));
    bool prepared = false;

    // The preparation refers to a local variable. This is sound because await does not return
    // before the connect, and with it the preparation, has ended.
    ExtensionProfile* profile = await(ExtensionProfile::connect([&]() -> QCoro::Task<void> {
        prepared = true;
        co_return;
    }));

    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(profile->status(), TunnelStatus::connected);
    EXPECT_TRUE(profile->connectedDate().has_value());
    const auto applied = KelvraTunnelStateStore::shared().applied();
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->state, QStringLiteral("coreReady"));
    EXPECT_EQ(applied->regionID, QStringLiteral("nl-ams"));
    EXPECT_EQ(applied->regionName, QStringLiteral("Netherlands"));
    EXPECT_EQ(applied->countryCode, QStringLiteral("NL"));
    // The host's journal reaches its file from the host's writer thread, soon after.
    EXPECT_TRUE(waitUntil([] { return KelvraTunnelStateStore::shared().journalLines().join('\n').contains(QStringLiteral("core_ready region=nl-ams")); }));
    // Compares pointers: loading hands out the same profile object that connect returned, so its
    // status and signals are shared by those who load it.
    EXPECT_EQ(await(ExtensionProfile::load()), profile);

    // The stop has to be complete when the await returns. Status, date and applied state are
    // checked at once, without a wait.
    await(profile->stop());
    EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    EXPECT_FALSE(profile->connectedDate().has_value());
    EXPECT_FALSE(KelvraTunnelStateStore::shared().applied().has_value());
    EXPECT_TRUE(hostGone());
    // Asks again with no host left to answer. That must confirm the disconnected status and not
    // raise an error.
    await(profile->refreshStatus());
    EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
}

TEST_F(TunnelControlTest, AnotherEngineProfileRunsWithoutTheRegionAndAReloadRecordsWhatRunsThen)
{
    auto server = listener();
    const qint64 other = selectProfile(QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})"), QStringLiteral("Demo Tailnet"));
    // Selected after the other profile, so this is the one the first connect runs.
    const qint64 product = selectProfile(loopbackConfiguration(server->serverPort(), closedPort()), QStringLiteral("Kelvra"));
    setPrepared(QStringLiteral("nl-ams"));
    // Tells three results apart: \"none\" when nothing is recorded, an empty region when a profile
    // runs without one, and the region's ID. Comparing the ID alone could not separate the first
    // from the second.
    const auto recorded = [] {
        const auto applied = KelvraTunnelStateStore::shared().applied();
        return applied ? std::pair(applied->regionID, applied->profileName) : std::pair(QStringLiteral("none"), QString());
    };

    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(recorded(), std::pair(QStringLiteral("nl-ams"), QStringLiteral("Kelvra")));

    // The engine window picks the other profile while the tunnel runs: no region is claimed.
    SharedPreferences::selectedProfileID.set(other);
    // The selection by itself does not touch the running tunnel. The reload makes the host read
    // the other profile, and the record must then follow what runs, although nl-ams is still the
    // prepared region.
    await(profile->reloadService());
    EXPECT_EQ(recorded(), std::pair(QString(), QStringLiteral("Demo Tailnet")));
    await(profile->stop());
    // A fresh start must record the same as the reload did, so both ways of applying a profile are
    // covered.
    profile = await(ExtensionProfile::connect({}));
    EXPECT_EQ(recorded(), std::pair(QString(), QStringLiteral("Demo Tailnet")));

    // Back to the product's configuration, but changed since it was prepared: no region either.
    SharedPreferences::selectedProfileID.set(product);
    // The two ports change places, so the profile keeps its ID and name while its text differs.
    // That is enough to lose the region, which shows that the match is made on the content.
    ProfileManager::blocking::get(product)->write(loopbackConfiguration(closedPort(), server->serverPort()));
    await(profile->reloadService());
    EXPECT_EQ(recorded(), std::pair(QString(), QStringLiteral("Kelvra")));
    // Preparing again ties the region to the new text, and the next reload may claim it.
    setPrepared(QStringLiteral("nl-ams"));
    await(profile->reloadService());
    EXPECT_EQ(recorded(), std::pair(QStringLiteral("nl-ams"), QStringLiteral("Kelvra")));
}

TEST_F(TunnelControlTest, AProfileTheCheckerRefusesFailsWithItsMessageAndStaysDisconnected)
{
    // The port 70000 lies above 65535, the highest one possible, so the engine's checker refuses
    // the configuration.
    const QString refused = QStringLiteral(R"({"outbounds": [{"type": "socks", "tag": "a", "server": "127.0.0.1", "server_port": 70000}]})");
    // The expected message is taken from the checker itself, so the test does not depend on its
    // wording. The host must pass it on unchanged through the channel.
    const auto expected = ZovavuCheckConfig(refused);
    ASSERT_TRUE(expected.has_value());
    selectProfile(refused);

    try {
        await(ExtensionProfile::connect({}));
        FAIL() << "connect succeeded";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.description(), expected->description());
        EXPECT_EQ(error.domain(), QStringLiteral("Zovavu"));
    }
    // Unlike a failed preparation, a refused configuration leaves the profile installed, since the
    // start had already got as far as the host.
    ExtensionProfile* profile = await(ExtensionProfile::load());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    EXPECT_TRUE(hostGone());
    EXPECT_FALSE(KelvraTunnelStateStore::shared().applied().has_value());
    // The failed start leaves no applied state, but the journal keeps a line about it.
    EXPECT_TRUE(KelvraTunnelStateStore::shared().journalLines().join('\n').contains(QStringLiteral("core_start_failed")));
}

TEST_F(TunnelControlTest, AThrowingPreparationStartsNothingAndIsRethrownUnchanged)
{
    selectProfile(loopbackConfiguration(1, 2));
    try {
        await(ExtensionProfile::connect([]() -> QCoro::Task<void> {
            throw DomainError(QStringLiteral("KelvraProfile"), 1, QStringLiteral("Profile is not ready yet"));
            // Not reached, but it makes the lambda a coroutine. Without it the error would be
            // thrown by the call itself and not travel inside the task that connect awaits.
            co_return;
        }));
        FAIL() << "connect succeeded";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraProfile"));
        EXPECT_EQ(error.description(), QStringLiteral("Profile is not ready yet"));
    }
    EXPECT_FALSE(hostAnswers());
    EXPECT_EQ(await(ExtensionProfile::load()), nullptr); // nothing was even installed
    // A failed preparation must release the coordinator, or it would stay busy after the error.
    EXPECT_FALSE(VPNOperationCoordinator::shared().isBusy());
}

TEST_F(TunnelControlTest, StopAllDuringAStartEndsDisconnected)
{
    selectProfile(loopbackConfiguration(1, 2));
    // The number is compared with its own earlier value, because the coordinator is shared and may
    // have counted operations before this test.
    const quint64 before = VPNOperationCoordinator::shared().generation();
    // The task is kept, not awaited. It runs up to the sleep at once, so the coordinator is
    // already busy on the next line, and the 400 milliseconds leave time to stop it while it still
    // prepares.
    auto connecting = ExtensionProfile::connect([]() -> QCoro::Task<void> { co_await sleepFor(std::chrono::milliseconds(400)); });
    EXPECT_TRUE(VPNOperationCoordinator::shared().isBusy());
    EXPECT_TRUE(VPNOperationCoordinator::shared().desiredRunning());

    await(ExtensionProfile::stopAll());

    // The cancelled start has to be collected after the stop: its outcome must be the
    // cancellation, neither a profile nor another error.
    EXPECT_THROW(await(std::move(connecting)), CancelledError);
    EXPECT_FALSE(VPNOperationCoordinator::shared().isBusy());
    EXPECT_FALSE(VPNOperationCoordinator::shared().desiredRunning());
    // The connect and the stop count one generation each, so a value of 7 before would be 9 here.
    EXPECT_EQ(VPNOperationCoordinator::shared().generation(), before + 2);
    EXPECT_FALSE(hostAnswers());
    // Whether the start got as far as installing the profile is left open. If it did, the profile
    // must be disconnected.
    if (ExtensionProfile* profile = await(ExtensionProfile::load())) {
        EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    }
}

TEST_F(TunnelControlTest, StopAllWhileTheHostIsStartingEndsDisconnected)
{
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    auto connecting = ExtensionProfile::connect({});
    // The host is being launched now; stop all cancels that start.
    await(ExtensionProfile::stopAll());
    // The stop races with the launch, so two outcomes are right: a cancelled start, or a finished
    // one that was stopped afterwards. Any other error escapes and fails the test.
    try {
        ExtensionProfile* profile = await(std::move(connecting));
        // The start may have finished before the stop began; then the stop stopped it.
        EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    } catch (const CancelledError&) {
    }
    EXPECT_TRUE(hostGone());
    ExtensionProfile* profile = await(ExtensionProfile::load());
    if (profile) {
        EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    }
}

TEST_F(TunnelControlTest, StopAllWithNothingRunningIsHarmless)
{
    await(ExtensionProfile::stopAll());
    // The second call finds the state the first one left, so stopping twice is covered too.
    await(ExtensionProfile::stopAll());
    EXPECT_FALSE(hostAnswers());
}

TEST_F(TunnelControlTest, AMissingHostProgramFailsWithAClearError)
{
    // Points the search for the host program at a path that does not exist, so the launch itself
    // fails before any profile is checked.
    qputenv("KELVRA_SYSTEM_BIN", "/nonexistent/kelvra-system");
    selectProfile(loopbackConfiguration(1, 2));
    try {
        await(ExtensionProfile::connect({}));
        FAIL() << "connect succeeded";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), TunnelError::launchFailed);
        // The message has to name the variable, so that whoever set it can see where the wrong
        // path comes from.
        EXPECT_TRUE(error.description().contains(QStringLiteral("KELVRA_SYSTEM_BIN")));
    }
}

TEST_F(TunnelControlTest, ASecondHostForTheSameUserEndsCleanly)
{
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);

    QProcess second;
    // Starts the program directly, past ExtensionProfile, which would find the running host. The
    // second process itself has to notice the first and end with code 0.
    second.start(kelvra::test::kelvraSystemProgram(), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Asks the first host again, so the status below is its present answer and not the one kept
    // from the connect.
    await(profile->refreshStatus());
    EXPECT_EQ(profile->status(), TunnelStatus::connected);
}

TEST_F(TunnelControlTest, RestartAndReloadKeepTheTunnelRunningAndReloadRechecksTheProfile)
{
    auto server = listener();
    const QString good = loopbackConfiguration(server->serverPort(), closedPort());
    selectProfile(good);
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    // A copy, because the restart gives the profile a new date.
    const QDateTime firstDate = *profile->connectedDate();

    bool prepared = false;
    await(profile->restart([&]() -> QCoro::Task<void> {
        prepared = true;
        co_return;
    }));
    EXPECT_TRUE(prepared);
    EXPECT_EQ(profile->status(), TunnelStatus::connected);
    ASSERT_TRUE(profile->connectedDate().has_value());
    // Not strictly later: a quick restart may fall within the same step of the clock.
    EXPECT_GE(*profile->connectedDate(), firstDate);

    selectProfile(QStringLiteral(R"({"outbounds": [{"type": "nonsense", "tag": "x"}]})"), QStringLiteral("broken"));
    // The newly selected profile has an outbound type the engine does not know. The reload must
    // fail on it and leave the tunnel running with the configuration it had.
    EXPECT_THROW(await(profile->reloadService()), DomainError);
    // The status is fetched anew, so a host that ended during the failed reload would show here.
    await(profile->refreshStatus());
    EXPECT_EQ(profile->status(), TunnelStatus::connected);

    selectProfile(good, QStringLiteral("good again"));
    // After a refused reload the same host must still accept a good one.
    await(profile->reloadService());
    EXPECT_EQ(profile->status(), TunnelStatus::connected);
}

TEST_F(TunnelControlTest, AStopEndsAStuckHostThatNeverToldItsProcessID)
{
    // A host that listens but never answers: only the socket's peer says who it is.
    const QByteArray path = QFile::encodeName(TunnelProtocol::socketPath());
    // bind fails if the path already exists, even when nobody listens on it any more.
    QFile::remove(QString::fromLocal8Bit(path));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Strictly smaller, so at least one byte of sun_path stays zero from the initialisation and
    // ends the path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    // The parent binds but does not listen. A connection is refused until the child has called
    // listen.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // The peer credentials name the process that called listen(): the child, which then
    // tells the test that it listens.
    int ready[2] = { -1, -1 };
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t stuck = ::fork();
    ASSERT_GE(stuck, 0);
    // The child makes plain system calls only and stays in this loop. Were it to return, a second
    // copy of the test program would go on running the tests.
    if (stuck == 0) {
        ::alarm(60); // never outlives a failed test for long
        ::listen(listening, 64);
        [[maybe_unused]] const auto written = ::write(ready[1], "x", 1);
        while (true) {
            ::pause();
        }
    }
    ::close(listening);
    ::close(ready[1]);
    char byte = 0;
    // One byte means that the child listens. The parent has closed its own writing end, so if the
    // child died first, read returns 0 and the test fails instead of blocking.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    // Installs without connecting: the stop needs a profile object, while a start would have to
    // deal with the stuck host.
    await(ExtensionProfile::install());
    ExtensionProfile* profile = await(ExtensionProfile::load());
    ASSERT_NE(profile, nullptr);
    // Connections pile up unanswered in the child's queue, so asking it to stop gets no reply. The
    // stop must find the process through the socket and end it by force.
    await(profile->stop());

    int status = 0;
    EXPECT_EQ(::waitpid(stuck, &status, 0), stuck);
    // The signal matters, because the child's own alarm would end it too, but with SIGALRM.
    // SIGKILL shows that the stop did it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(profile->status(), TunnelStatus::disconnected);
    // A killed process does not remove its socket file, so the test does.
    QFile::remove(QString::fromLocal8Bit(path));
}

TEST_F(TunnelControlTest, EnvironmentsLoadTheProfileAndFollowItsStatus)
{
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    ExtensionEnvironments environments;
    await(environments.reload());
    // A configuration is stored and selected, so the list is not empty, but no tunnel profile is
    // installed before the first connect. The environments must keep these two apart, with the
    // loading finished.
    EXPECT_EQ(environments.extensionProfile(), nullptr);
    EXPECT_FALSE(environments.extensionProfileLoading());
    EXPECT_FALSE(environments.profileListEmpty());

    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    // The environments looked before the connect installed the profile, so they have to load again
    // to find it.
    await(environments.reload());
    EXPECT_EQ(environments.extensionProfile(), profile);

    // The host ends on its own (asked by a signal); the watch notices without a refresh,
    // and the host clears what it applied on the way out.
    const QJsonObject status = await(ExtensionChannel::request(QStringLiteral("tunnel.status")));
    const pid_t pid = pid_t(status.value(QStringLiteral("pid")).toInteger());
    // kill with 0 would signal the test's own process group, so the number is checked before it is
    // used.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return profile->status() == TunnelStatus::disconnected; }));
    EXPECT_TRUE(hostGone());
    EXPECT_FALSE(KelvraTunnelStateStore::shared().applied().has_value());
}

} // namespace
} // namespace kelvra::test
