/*
 * Follows a report through its life on disk: written as a folder, listed by a manager, marked as
 * read, exported as a zip archive and deleted. A report is a folder named after its id below the
 * directory of its type, with metadata.json beside its other files and an empty marker file once
 * it has been read. Most tests build such folders by hand, so listing and export are checked apart
 * from ReportWriter. Archives are inspected with the external unzip program, which has to be
 * installed. A manager learns of folders made behind its back only through reload, so the tests
 * await that before they look at reports().
 */
#include "Library/core/FilePath.h"
#include "Library/core/NativeCrashReporter.h"
#include "Library/engine/ZovavuError.h"
#include "Library/storage/CrashReportManager.h"
#include "Library/storage/OOMReportManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportError.h"
#include "Library/storage/ReportWriter.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Creates missing parent folders and replaces an existing file. A failed ASSERT in here leaves
// only this helper; the calling test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The helper, the managers and the writer must all be given this same root, or they would look at
// different folders.
QString root() { return FilePath::sharedDirectory() + QStringLiteral("/reports"); }

// Builds a report folder and returns its path. Each listed file gets content made from its own
// name. The date is passed as text and goes into the metadata unchanged.
QString makeReport(ReportType type, const QString& id, const QString& date, const QStringList& files, bool read = false)
{
    const QString folder = ReportArchive::reportDirectory(type, root()) + QLatin1Char('/') + id;
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/metadata.json"),
        ReportWriter::metadataText({ { QStringLiteral("date"), date }, { QStringLiteral("source"), QStringLiteral("Extension") } }));
    for (const QString& name : files) {
        writeFile(folder + QLatin1Char('/') + name, name.toUtf8() + " content\n");
    }
    if (read) {
        // The marker is empty: that it exists is what makes a report count as read.
        writeFile(folder + QLatin1Char('/') + ReportArchive::readMarkerFileName, {});
    }
    return folder;
}

// The entries of an archive, checked whole by unzip first.
QStringList archiveEntries(const QString& archive)
{
    QProcess test;
    // -t checks every entry against its stored checksum, so a damaged or half-written archive
    // gives a nonzero exit code.
    test.start(QStringLiteral("unzip"), { QStringLiteral("-tq"), archive });
    EXPECT_TRUE(test.waitForFinished(20000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
    QProcess list;
    // -Z1 prints bare entry names, one per line.
    list.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archive });
    list.waitForFinished(20000);
    QStringList entries = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted, so that the order inside the archive does not matter. Expected lists must therefore
    // be written in sorted order too.
    entries.sort();
    return entries;
}

// Every file below a folder with its bytes' hash, to see that a folder stayed as it was.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden is needed to see the read marker, whose name starts with a dot. Without the
    // Subdirectories flag, files in nested folders would be missed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// kind is the first argument given to exportReportArchive; the archive appears in this folder as
// the id plus ".zip".
QString exportFolder(const QString& kind) { return FilePath::cacheDirectory() + QLatin1Char('/') + kind; }

} // namespace

TEST(ReportArchive, ShareLeavesOutTheMarkerAndTheConfigurationUnlessAsked)
{
    const QString folder = makeReport(ReportType::crash, QStringLiteral("r1"), QStringLiteral("2026-12-01T10:00:00Z"),
        { QStringLiteral("a.log"), ReportArchive::configFileName }, true);
    // The metadata is removed to show that an export does not depend on it; only a.log, the
    // configuration and the marker are left.
    QFile::remove(folder + QStringLiteral("/metadata.json"));
    const auto before = snapshot(folder);

    const QUrl plain = ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r1"), QUrl::fromLocalFile(folder), false);
    EXPECT_EQ(plain.toLocalFile(), exportFolder(QStringLiteral("crash_reports")) + QStringLiteral("/r1.zip"));
    // Both the marker and the configuration are missing from the list, as the last argument was
    // false.
    EXPECT_EQ(archiveEntries(plain.toLocalFile()), QStringList { QStringLiteral("a.log") });

    const QUrl withConfiguration
        = ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r1"), QUrl::fromLocalFile(folder), true);
    // Both exports have the same target, so the archive with the configuration has replaced the
    // plain one.
    EXPECT_EQ(withConfiguration, plain);
    EXPECT_EQ(archiveEntries(withConfiguration.toLocalFile()), (QStringList { QStringLiteral("a.log"), ReportArchive::configFileName }));

    // Exporting only reads the report: the marker and the configuration left out of the archive
    // are still in the folder, byte for byte.
    EXPECT_EQ(snapshot(folder), before);
    // One archive and nothing else: the staging folders are gone.
    EXPECT_EQ(QDir(exportFolder(QStringLiteral("crash_reports"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("r1.zip") });
}

TEST(ReportArchive, ExportingAgainReplacesTheArchiveAndLeftoversDoNoHarm)
{
    const QString folder = makeReport(ReportType::oom, QStringLiteral("m1"), QStringLiteral("2026-12-01T10:00:00Z"), { QStringLiteral("memory.txt") });
    const QString exports = exportFolder(QStringLiteral("oom_reports"));
    // What an interrupted export of an older version left: a staging folder under the
    // report's own name holding a stray file, and a planted link.
    writeFile(exports + QStringLiteral("/m1/stray.log"), "old");
    // Neither this link nor the stray file may get into the new archive, though they sit in a
    // folder named after the report.
    QFile::link(QStringLiteral("/etc/hostname"), exports + QStringLiteral("/m1/hostname"));

    const QUrl first = ReportArchive::exportReportArchive(QStringLiteral("oom_reports"), QStringLiteral("m1"), QUrl::fromLocalFile(folder), false);
    const QDateTime firstTime = QFileInfo(first.toLocalFile()).lastModified();
    // Added between the two exports, so finding it in the archive proves that the second export
    // packed the folder again and did not reuse the first archive.
    writeFile(folder + QStringLiteral("/later.txt"), "added later");
    const QUrl second = ReportArchive::exportReportArchive(QStringLiteral("oom_reports"), QStringLiteral("m1"), QUrl::fromLocalFile(folder), false);
    EXPECT_EQ(first, second);
    // Equal times are allowed, since both exports can fall within one step of the file system's
    // clock.
    EXPECT_GE(QFileInfo(second.toLocalFile()).lastModified(), firstTime);
    EXPECT_EQ(archiveEntries(second.toLocalFile()),
        (QStringList { QStringLiteral("later.txt"), QStringLiteral("memory.txt"), QStringLiteral("metadata.json") }));
    // Only zip files are compared, hidden ones included, so an archive left under a temporary name
    // would show. Whether the old m1 folder stays is left open.
    const QStringList zips = QDir(exports).entryList({ QStringLiteral("*.zip") }, QDir::Files | QDir::Hidden);
    EXPECT_EQ(zips, QStringList { QStringLiteral("m1.zip") });
}

TEST(ReportArchive, LinksAndSpecialFilesStayOutside)
{
    const QString folder = makeReport(ReportType::crash, QStringLiteral("r2"), QStringLiteral("2026-12-01T10:00:00Z"), { QStringLiteral("engine.log") });
    const QString outside = test::home() + QStringLiteral("/secret.txt");
    writeFile(outside, "not part of the report");
    // Fatal on failure: without the links in place, the check on the archive would prove nothing.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/secret.txt")));
    // A link to a whole directory. Following it would pull everything below the test's home folder
    // into the archive.
    ASSERT_TRUE(QFile::link(test::home(), folder + QStringLiteral("/home")));
    // The configuration is asked for but this report has none, which is no error and adds no
    // entry.
    const QUrl archive = ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r2"), QUrl::fromLocalFile(folder), true);
    EXPECT_EQ(archiveEntries(archive.toLocalFile()), (QStringList { QStringLiteral("engine.log"), QStringLiteral("metadata.json") }));
}

TEST(ReportArchive, ConcurrentExportsGiveOneWholeArchive)
{
    const QString folder = makeReport(ReportType::crash, QStringLiteral("r3"), QStringLiteral("2026-12-01T10:00:00Z"), {});
    // The size makes each export take longer, so the four runs overlap more.
    writeFile(folder + QStringLiteral("/engine.log"), QByteArray(3 * 1024 * 1024, 'x'));
    QList<QFuture<QUrl>> runs;
    for (int i = 0; i < 4; ++i) {
        // The runs alternate in asking for the configuration. The report has none, so the expected
        // entries are the same whichever run finishes last.
        runs.append(QtConcurrent::run([folder, i] {
            return ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r3"), QUrl::fromLocalFile(folder), i % 2 == 0);
        }));
    }
    for (QFuture<QUrl>& run : runs) {
        // result() waits for its run, so all four exports have ended before the archive is
        // inspected.
        EXPECT_EQ(run.result().fileName(), QStringLiteral("r3.zip"));
    }
    EXPECT_EQ(archiveEntries(exportFolder(QStringLiteral("crash_reports")) + QStringLiteral("/r3.zip")),
        (QStringList { QStringLiteral("engine.log"), QStringLiteral("metadata.json") }));
    // Each run needs its own staging place and has to remove it; a leftover from any of the four
    // would appear here.
    EXPECT_EQ(QDir(exportFolder(QStringLiteral("crash_reports"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("r3.zip") });
}

TEST(ReportArchive, FailuresThrowAndKeepTheEarlierArchive)
{
    const QString folder = makeReport(ReportType::crash, QStringLiteral("r4"), QStringLiteral("2026-12-01T10:00:00Z"), { QStringLiteral("engine.log") });
    const QUrl archive = ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r4"), QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Only the failure itself is fixed here, not its type, unlike the refused names below.
    EXPECT_ANY_THROW(ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("r4"), QUrl::fromLocalFile(folder), false));
    // The failed export must not have removed or shortened the archive that was already there.
    EXPECT_EQ(archiveEntries(archive.toLocalFile()), (QStringList { QStringLiteral("engine.log"), QStringLiteral("metadata.json") }));

    // An id becomes part of a path, so a step upwards, a separator, an empty text and even a blank
    // are refused.
    for (const QString& bad : { QStringLiteral("../r4"), QStringLiteral(".."), QStringLiteral("a/b"), QString(), QStringLiteral("a b") }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), bad, QUrl::fromLocalFile(folder), false), ReportError);
    }
    // The kind names the export folder and is held to the same rule as the id.
    EXPECT_THROW(ReportArchive::exportReportArchive(QStringLiteral("../x"), QStringLiteral("r4"), QUrl::fromLocalFile(folder), false), ReportError);
}

TEST(ReportManager, ListsNewestFirstAndSkipsWhatIsNoReport)
{
    // The older report is created first and is the only one marked as read, so neither the order
    // of creation nor a common read state can produce the expected result.
    makeReport(ReportType::crash, QStringLiteral("old"), QStringLiteral("2026-01-01T00:00:00Z"), { QStringLiteral("engine.log") }, true);
    makeReport(ReportType::crash, QStringLiteral("new"), QStringLiteral("2026-06-01T00:00:00Z"), {});
    const QString directory = ReportArchive::reportDirectory(ReportType::crash, root());
    // The application's crash handler writes into the same folder under the same root.
    EXPECT_EQ(NativeCrashReporter::reportsDirectory(root()), directory);
    // A crash handler's report: seconds in "time", no "date", a backtrace.
    writeFile(directory + QStringLiteral("/Application-1790000000-42/metadata.json"), R"({"source": "Application", "time": "1790000000"})");
    writeFile(directory + QStringLiteral("/Application-1790000000-42/backtrace.txt"), "frame 0\n");
    // From here on come entries the list must leave out: a hidden folder, a name with a blank, a
    // link to a directory and a plain file.
    QDir().mkpath(directory + QStringLiteral("/.half-written"));
    QDir().mkpath(directory + QStringLiteral("/bad name"));
    QFile::link(test::home(), directory + QStringLiteral("/linked"));
    writeFile(directory + QStringLiteral("/plain-file"), "x");

    CrashReportManager manager(root());
    // Connected before the reload, as a spy counts only the signals sent after it was made.
    QSignalSpy changed(&manager, &ReportManager::reportsChanged);
    test::await(manager.reload());
    QStringList ids;
    for (const EngineReport& report : manager.reports()) {
        ids.append(report.id);
    }
    // 1790000000 seconds fall in September 2026, later than June and January, so the crash
    // handler's report comes first.
    EXPECT_EQ(ids, (QStringList { QStringLiteral("Application-1790000000-42"), QStringLiteral("new"), QStringLiteral("old") }));
    // Without a "date", the manager falls back to "time", a string of seconds since 1970 in UTC.
    EXPECT_EQ(manager.reports()[0].date, QDateTime::fromSecsSinceEpoch(1790000000, Qt::UTC));
    EXPECT_FALSE(manager.reports()[1].isRead);
    EXPECT_TRUE(manager.reports()[2].isRead);
    // The crash handler's report and "new" have no marker; "old" has one.
    EXPECT_EQ(manager.unreadCount(), 2);
    // One reload announces one change, however many reports it found.
    EXPECT_EQ(changed.count(), 1);

    const auto files = CrashReportManager::listFiles(manager.reports()[0]);
    ASSERT_EQ(files.size(), 2);
    // backtrace.txt counts as a native log and is listed ahead of the metadata.
    EXPECT_EQ(files[0].kind, CrashReportFile::Kind::nativeLog);
    EXPECT_EQ(files[1].kind, CrashReportFile::Kind::metadata);
}

TEST(ReportManager, MarkReadWritesTheMarkerAndDeletesRemoveFolders)
{
    const QString folder = makeReport(ReportType::oom, QStringLiteral("m2"), QStringLiteral("2026-01-01T00:00:00Z"),
        { ReportArchive::configFileName, QStringLiteral("memory.txt"), QStringLiteral("heap.txt") });
    // Dated a month after m2, so m3 takes index 0 and m2 index 1 in the lists below.
    makeReport(ReportType::oom, QStringLiteral("m3"), QStringLiteral("2026-02-01T00:00:00Z"), {});
    // A planted marker link must not be written through.
    const QString victim = test::home() + QStringLiteral("/victim.txt");
    writeFile(victim, "keep me");
    OOMReportManager manager(root());
    test::await(manager.reload());
    ASSERT_EQ(manager.reports().size(), 2);
    // A copy, so it can still be passed to markRead and deleteReport after reload has renewed the
    // list.
    const EngineReport report = manager.reports()[1];
    EXPECT_EQ(report.id, QStringLiteral("m2"));

    const auto files = OOMReportManager::listFiles(report);
    QStringList names;
    QList<OOMReportFile::Kind> kinds;
    for (const OOMReportFile& file : files) {
        names.append(file.id);
        kinds.append(file.kind);
    }
    // The order goes by kind and not by name: metadata, configuration, memory status, then the
    // others. By name alone, heap.txt would come before memory.txt.
    EXPECT_EQ(names, (QStringList { QStringLiteral("metadata.json"), QStringLiteral("configuration.json"), QStringLiteral("memory.txt"),
                         QStringLiteral("heap.txt") }));
    EXPECT_EQ(kinds, (QList<OOMReportFile::Kind> { OOMReportFile::Kind::metadata, OOMReportFile::Kind::configuration,
                         OOMReportFile::Kind::memoryStatus, OOMReportFile::Kind::other }));

    manager.markRead(report);
    // Checked straight after the call: the list changes at once, while the marker may reach the
    // disk later.
    EXPECT_TRUE(manager.reports()[1].isRead);
    // A reload right away keeps the report read even before the marker is on disk.
    test::await(manager.reload());
    EXPECT_TRUE(manager.reports()[1].isRead);
    // Polls, since markRead gives nothing to wait for.
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(folder + QStringLiteral("/.read")); }));

    // The other one gets a planted link instead of a marker.
    const QString otherFolder = manager.reports()[0].directory.toLocalFile();
    // The link takes the marker's place and points to the victim file. Opening it for writing in
    // the ordinary way would empty the target.
    QFile::link(victim, otherFolder + QStringLiteral("/.read"));
    manager.markRead(manager.reports()[0]);
    // Lets events already queued for this thread run before the reload; markRead itself cannot be
    // awaited.
    QCoreApplication::processEvents();
    test::await(manager.reload());
    QFile victimFile(victim);
    victimFile.open(QIODevice::ReadOnly);
    EXPECT_EQ(victimFile.readAll(), QByteArray("keep me"));

    test::await(manager.deleteReport(report));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The list is already shorter without another reload.
    EXPECT_EQ(manager.reports().size(), 1);
    test::await(manager.deleteAll());
    EXPECT_TRUE(manager.reports().isEmpty());
    // Deleting the report removes the planted link but must leave the file it points to.
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST(ReportWriter, WritesWholeReportsUnderFreshIDs)
{
    // This is 2026-01-01 00:00:00 UTC, a whole second, so it can be compared exactly after passing
    // through the metadata.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    // The quotes and the line break in the value have to be escaped, or metadata.json would not be
    // valid JSON.
    const QString first = ReportWriter::write(ReportType::oom, root(), QStringLiteral("Extension"), date,
        { { QStringLiteral("reason"), QStringLiteral("say \"hi\"\n") } }, { { QStringLiteral("memory.txt"), "1" } });
    // Same type, source and date as the first call, so the id must contain something more than
    // these to stay unique.
    const QString second = ReportWriter::write(ReportType::oom, root(), QStringLiteral("Extension"), date, {}, {});
    EXPECT_NE(first, second);
    // Export refuses ids that fail this check, so each id the writer makes has to pass it.
    EXPECT_TRUE(ReportArchive::isSafeReportID(first));
    EXPECT_TRUE(ReportArchive::isSafeReportID(second));
    // The file names given to the writer are checked as well: one that leads out of the report's
    // folder is refused with an error.
    EXPECT_THROW(ReportWriter::write(ReportType::oom, root(), QStringLiteral("x"), date, {}, { { QStringLiteral("../up"), "1" } }), ReportError);

    OOMReportManager manager(root());
    test::await(manager.reload());
    // Two and not three: the refused write left nothing that is listed as a report.
    ASSERT_EQ(manager.reports().size(), 2);
    // Both reports have the same date, so the check holds whichever of them comes first.
    EXPECT_EQ(manager.reports()[0].date, date);
    const QString metadata = manager.reports()[0].directory.toLocalFile() + QStringLiteral("/metadata.json");
    // Only the owner may read or write the metadata.
    EXPECT_EQ(test::posixMode(metadata), 0600);
}
