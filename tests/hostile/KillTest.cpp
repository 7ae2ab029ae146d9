// Hard stops: a writer process is killed (SIGKILL) at random moments while it rewrites one
// of the files the program writes atomically, 200 times per file. After every kill the file
// reads and holds one whole version, never an older one than before; the writer started
// next (the program restarted) loads exactly that version; and no temporary file of an
// interrupted write outlives the next completed write. A damaged file is set aside or left
// alone by the program, never overwritten.

#include "tests/hostile/KilledFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kelvra::test {
namespace {

constexpr int kKills = 200;

// One writer process; its lines are read as they come.
class Writer {
public:
    Writer(KilledFile file, const QStringList& extra = {})
    {
        m_process.setProgram(kelvra::test::buildTreePath(QStringLiteral("tests/hostile/kelvra_kill_writer")));
        m_process.setArguments(QStringList { nameOf(file) } + extra);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The next line, or an empty one when none arrives within 10 seconds.
    QByteArray line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                return {};
            }
        }
        return m_process.readLine().trimmed();
    }

    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    int exitCode()
    {
        m_process.waitForFinished(10000);
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
};

// Names in the file's folder that belong to an interrupted write of it.
QSet<QString> leftovers(KilledFile file)
{
    const QFileInfo info(filePath(file));
    QSet<QString> names;
    for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name != info.fileName() && name.contains(info.fileName()) && !isCompanion(file, name)) {
            names.insert(name);
        }
    }
    return names;
}

// The folder's names and sizes, for a failure's message.
std::string folder(KilledFile file)
{
    QStringList names;
    for (const QFileInfo& entry : QDir(QFileInfo(filePath(file)).absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        names.append(QStringLiteral("%1 (%2 bytes)").arg(entry.fileName()).arg(entry.size()));
    }
    return names.join(QStringLiteral(", ")).toStdString();
}

qint64 readVersion(KilledFile file)
{
    try {
        return versionOnDisk(file);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the file does not hold one whole version: " << error.what();
        return -1;
    }
}

void prepareInWriter(KilledFile file)
{
    Writer preparer(file, { QStringLiteral("--prepare") });
    ASSERT_EQ(preparer.exitCode(), 0);
}

class KillTest : public ::testing::TestWithParam<KilledFile> {};

TEST_P(KillTest, EveryKillLeavesOneWholeVersionAndTheRestartedProgramKeepsIt)
{
    const KilledFile file = GetParam();
    prepareInWriter(file);
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);

    qint64 seen = 0;
    QSet<QString> earlierLeftovers;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(QStringLiteral("kill %1").arg(kill).toStdString());
        Writer writer(file);
        ASSERT_EQ(writer.line(), "loaded " + QByteArray::number(seen)) << "the restarted program did not keep the file's data";
        ASSERT_EQ(writer.line(), "wrote") << folder(file);
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(8000)));
        writer.kill();

        const qint64 now = readVersion(file);
        ASSERT_GE(now, seen) << "an older version came back";
        seen = now;
        const QSet<QString> current = leftovers(file);
        ASSERT_FALSE(current.intersects(earlierLeftovers))
            << "a temporary file outlived the next write: " << QStringList(current.values()).join(QLatin1Char(' ')).toStdString();
        earlierLeftovers = current;
    }

    Writer last(file, { QStringLiteral("--once") });
    EXPECT_EQ(last.line(), "loaded " + QByteArray::number(seen));
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_EQ(readVersion(file), seen + 1);
    EXPECT_TRUE(leftovers(file).isEmpty()) << QStringList(leftovers(file).values()).join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(seen, kKills) << "every writer completes at least one write before it is killed";
}

INSTANTIATE_TEST_SUITE_P(Files, KillTest, ::testing::ValuesIn(allKilledFiles),
    [](const ::testing::TestParamInfo<KilledFile>& info) { return nameOf(info.param).toStdString(); });

// A damaged file (half a JSON text, then bytes of another file) is never silently replaced:
// the program either refuses to write over it or keeps it aside before writing.
class DamagedFileTest : public ::testing::TestWithParam<KilledFile> {};

TEST_P(DamagedFileTest, IsSetAsideOrLeftAloneNeverOverwritten)
{
    const KilledFile file = GetParam();
    prepareInWriter(file);
    {
        Writer first(file, { QStringLiteral("--once") });
        ASSERT_EQ(first.exitCode(), 0);
    }
    // Many pages long, so that the database does not take it for a new, empty one.
    const QByteArray damaged = QByteArray("{\"version\": 1, \"rul") + QByteArray(16 * 1024, '\x01') + "\xff\xfe";
    {
        QFile target(filePath(file));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(damaged);
    }

    Writer writer(file, { QStringLiteral("--over-damage") });
    writer.exitCode();

    const QFileInfo info(filePath(file));
    bool kept = false;
    for (const QFileInfo& entry : QDir(info.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile candidate(entry.absoluteFilePath());
        kept |= candidate.open(QIODevice::ReadOnly) && candidate.readAll() == damaged;
    }
    EXPECT_TRUE(kept) << "the damaged file was overwritten";
}

// Profile content is rebuilt from the selected server whenever it is prepared, and the
// catalog cache is refetched (a damaged one is deleted by design); neither keeps user data.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest,
    ::testing::Values(KilledFile::tunnelState, KilledFile::userDefaults, KilledFile::sharedPreferences, KilledFile::routingStore,
        KilledFile::appFilterStore, KilledFile::diagnosticsJournal),
    [](const ::testing::TestParamInfo<KilledFile>& info) { return nameOf(info.param).toStdString(); });

} // namespace
} // namespace kelvra::test
