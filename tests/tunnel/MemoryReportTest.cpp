// Memory reports written by the real kelvra-system: on request, and when its resident size
// crosses the memory limit.

#include "Library/storage/OOMReportManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionMemoryLimit.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

// Has the host write memory reports, on command or by crossing a limit, and reads them back from
// the report directory as the program would. The tests connect the host themselves, because
// preferences and leftover folders must be in place before it starts. Crossing behaviour is
// checked a second time on an ExtensionMemoryLimit inside the test process, where its timer can be
// observed. Parsing of the size figures is tested on plain text.
class MemoryReportTest : public TunnelTest {
protected:
    void connectHost()
    {
        m_listener = listener();
        m_configuration = loopbackConfiguration(m_listener->serverPort(), closedPort());
        selectProfile(m_configuration);
        m_profile = await(ExtensionProfile::connect({}));
        ASSERT_EQ(m_profile->status(), TunnelStatus::connected);
    }

    // Builds a new manager and reloads on each call, since the host writes from another process
    // and an earlier list would be out of date.
    QList<EngineReport> reports()
    {
        OOMReportManager manager(ReportArchive::reportRoot());
        await(manager.reload());
        return manager.reports();
    }

    std::unique_ptr<QTcpServer> m_listener;
    QString m_configuration;
    ExtensionProfile* m_profile = nullptr;
};

TEST_F(MemoryReportTest, ARequestedReportHoldsTheSizesAndTheRunningConfiguration)
{
    connectHost();
    EXPECT_TRUE(reports().isEmpty());
    await(CommandTarget::localClient()->triggerOOMReport());
    const QList<EngineReport> written = reports();
    ASSERT_EQ(written.size(), 1);
    const QList<OOMReportFile> files = OOMReportManager::listFiles(written[0]);
    QStringList names;
    for (const OOMReportFile& file : files) {
        names.append(file.displayName);
    }
    // The order counts too: the configuration is read from files[1] and the sizes from files[2].
    EXPECT_EQ(names, (QStringList { QStringLiteral("metadata.json"), QStringLiteral("configuration.json"), QStringLiteral("memory.txt") }));
    QFile configuration(files[1].fileURL.toLocalFile());
    ASSERT_TRUE(configuration.open(QIODevice::ReadOnly));
    // The report must hold the configuration text unchanged, not a reformatted copy.
    EXPECT_EQ(QString::fromUtf8(configuration.readAll()), m_configuration);
    QFile memory(files[2].fileURL.toLocalFile());
    ASSERT_TRUE(memory.open(QIODevice::ReadOnly));
    EXPECT_TRUE(memory.readAll().startsWith("resident_bytes="));
}

TEST_F(MemoryReportTest, ALimitBelowTheResidentSizeWritesOneReportPerCrossing)
{
    // Set before the host is started. The process occupies far more than 1 MB, so it is above the
    // limit from the start.
    SharedPreferences::oomKillerEnabled.set(true);
    SharedPreferences::oomMemoryLimitMB.set(1);
    connectHost();
    ASSERT_TRUE(waitUntil([&] { return !reports().isEmpty(); }));
    EXPECT_EQ(reports().size(), 1);

    // Still above the limit three checks later: no second report. The limit's checks are
    // watched in this process, which is above 1 MB as well.
    QTemporaryDir root;
    ExtensionMemoryLimit limit(root.path(), {}, {});
    QSignalSpy written(&limit, &ExtensionMemoryLimit::limitReportWritten);
    // The limit's timer is reached as a child object, so that its ticks can be counted.
    auto* timer = limit.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    QSignalSpy checks(timer, &QTimer::timeout);
    limit.apply({ .enabled = true, .limitMB = 1, .killConnections = false });
    // No event loop has run since apply, so the first check and its report happen within that
    // call.
    EXPECT_EQ(written.size(), 1);
    // Each wait returns after a tick or fails after ten seconds. Three ticks mean three more
    // checks above the limit.
    while (checks.size() < 3) {
        ASSERT_TRUE(checks.wait(10000));
    }
    EXPECT_EQ(written.size(), 1);
}

// A host killed while writing a report leaves its staging folder (a full copy of the
// configuration); the next host removes those of writers that are gone, and only those.
TEST_F(MemoryReportTest, TheHostRemovesReportsThatAKilledWriterLeftHalfWritten)
{
    // A process that has ended: its id names a writer that is gone.
    const pid_t gone = ::fork();
    // The child leaves through _exit so that it runs none of the parent's exit handlers or
    // remaining tests.
    if (gone == 0) {
        ::_exit(0);
    }
    // Waiting for the child reaps it; until then its id would still belong to a zombie process.
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString memoryReports = ReportArchive::reportDirectory(ReportType::oom);
    const QString crashReports = ReportArchive::reportDirectory(ReportType::crash);
    // Creates a report folder with a configuration copy inside, so that removing it means deleting
    // a folder that is not empty.
    const auto folder = [](const QString& directory, const QString& name) {
        const QString path = directory + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        QFile copy(path + QStringLiteral("/configuration.json"));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("{\"outbounds\":[]}");
        return path;
    };
    const QString abandonedMemory = folder(memoryReports, QStringLiteral(".Extension-1700000000-%1.writing").arg(gone));
    const QString abandonedCrash = folder(crashReports, QStringLiteral(".Extension-1700000001-%1.writing").arg(gone));
    // The last number in the name is the writer's process id. This one is the test's own, so the
    // writer still runs and the folder must stay.
    const QString stillWriting = folder(memoryReports, QStringLiteral(".Extension-1700000002-%1.writing").arg(QCoreApplication::applicationPid()));
    // Without the leading dot and the .writing ending this is a finished report, kept although its
    // writer is gone.
    const QString report = folder(memoryReports, QStringLiteral("Extension-1700000003-%1").arg(gone));
    connectHost();
    // Checked right after the connect, so the clean-up must be done by the time the tunnel counts
    // as connected.
    EXPECT_FALSE(QFileInfo::exists(abandonedMemory));
    EXPECT_FALSE(QFileInfo::exists(abandonedCrash));
    EXPECT_TRUE(QFileInfo::exists(stillWriting)) << "a writer that still runs lost its folder";
    EXPECT_TRUE(QFileInfo::exists(report)) << "a whole report went";
}

TEST(ExtensionMemoryLimit, ReadsTheSizesOfAProcStatusText)
{
    const QByteArray status = "Name:\tkelvra-system\nVmHWM:\t   20480 kB\nVmRSS:\t   10240 kB\nThreads:\t4\n";
    // Sizes in kB become bytes: VmRSS 10240 gives 10485760 and VmHWM 20480 gives 20971520. The
    // resident size comes first in Usage although the text lists it second.
    EXPECT_EQ(ExtensionMemoryLimit::parseStatus(status), (ExtensionMemoryLimit::Usage { 10240 * 1024, 20480 * 1024 }));
    // A text without VmRSS, or with a value that is not a number, gives no usage at all rather
    // than a zero size.
    EXPECT_EQ(ExtensionMemoryLimit::parseStatus("VmHWM:\t1 kB\n"), std::nullopt);
    EXPECT_EQ(ExtensionMemoryLimit::parseStatus("VmRSS:\tlots\n"), std::nullopt);
    EXPECT_TRUE(ExtensionMemoryLimit::currentUsage().has_value());
}

} // namespace
} // namespace kelvra::test
