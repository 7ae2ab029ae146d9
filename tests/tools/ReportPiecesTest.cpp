// The report row label, the report file page and the detail page, on real report folders.

#include "ApplicationLibrary/foundation/MetadataFormView.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "ApplicationLibrary/tools/ReportDetailView.h"
#include "ApplicationLibrary/tools/ReportFileContentView.h"
#include "ApplicationLibrary/tools/ReportLabel.h"
#include "Library/core/FilePath.h"
#include "Library/storage/ReportArchive.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The same fixed time is used for the labels and the report folders, so the pictures do not change
// with the clock.
const QDateTime kDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);

// Reloads the manager on each call, so the returned copy has the state on disk at that moment,
// including whether the report was read. A missing id records a failure and gives a default
// report: ADD_FAILURE() is used because the fatal GoogleTest checks cannot be used in a function
// that returns a value.
EngineReport loadedReport(ExtensionEnvironments& environments, ReportType type, const QString& id)
{
    ReportManager* manager = environments.reportManager(type);
    await(manager->reload());
    for (const EngineReport& report : manager->reports()) {
        if (report.id == id) {
            return report;
        }
    }
    ADD_FAILURE() << "no report " << id.toStdString();
    return {};
}

// Replaces what the file held before, and hands the path back so that a call can stand directly in
// a table of cases.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

// Checks the parts of the label that depend on the report: the dot and the font weight follow the
// read state, the origin text and its icon follow the origin. The two pairs are independent of
// each other.
TEST(ReportLabel, DotWeightAndOriginFollowTheReport)
{
    struct Case {
        const char* name;
        bool isRead;
        std::optional<QString> origin;
        bool tv;
    };
    // The origin with one added space shows that the TV origin has to match exactly. A report
    // without an origin is treated like one from any other device.
    const Case cases[] = {
        { "unread, no origin", false, std::nullopt, false },
        { "read, other origin", true, QStringLiteral("Local"), false },
        { "almost the TV origin", false, ReportArchive::tvOSDeviceOrigin + QLatin1Char(' '), false },
        { "TV origin", true, ReportArchive::tvOSDeviceOrigin, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportLabel label(kDate, c.isRead, c.origin);
        // The dot exists for read reports too; only its "filled" property changes.
        EXPECT_EQ(label.findChild<QWidget*>(QStringLiteral("kelvra.report.dot"))->property("filled").toBool(), !c.isRead);
        EXPECT_EQ(label.findChild<QLabel*>(QStringLiteral("kelvra.report.date"))->font().weight(), c.isRead ? QFont::Normal : QFont::DemiBold);
        EXPECT_EQ(label.showsTVOrigin(), c.tv);
        // Whatever is not the TV origin reads "Local", whether an origin is given or not.
        EXPECT_EQ(label.findChild<QLabel*>(QStringLiteral("kelvra.report.origin"))->text(), c.tv ? QStringLiteral("Apple TV") : QStringLiteral("Local"));
        EXPECT_EQ(label.findChild<QLabel*>(QStringLiteral("kelvra.report.originIcon"))->property("symbol").toString(),
            c.tv ? QStringLiteral("appletv.fill") : QStringLiteral("desktopcomputer"));
    }
    // The unread dot is drawn; the read one keeps its place and draws nothing.
    ReportLabel unread(kDate, false, std::nullopt);
    ReportLabel read(kDate, true, std::nullopt);
    // The labels are never shown, so no window lays them out and they get their preferred size by
    // hand before the grab.
    unread.resize(unread.sizeHint());
    read.resize(read.sizeHint());
    const QImage unreadDot = unread.findChild<QWidget*>(QStringLiteral("kelvra.report.dot"))->grab().toImage();
    const QImage readDot = read.findChild<QWidget*>(QStringLiteral("kelvra.report.dot"))->grab().toImage();
    // The centre is taken from the image and not from the widget, so it stays the middle at any
    // display scale. A grab includes the background, which is why a dot that draws nothing gives
    // the window colour.
    EXPECT_EQ(unreadDot.pixelColor(unreadDot.rect().center()), unread.palette().color(QPalette::Highlight));
    EXPECT_EQ(readDot.pixelColor(readDot.rect().center()), read.palette().color(QPalette::Window));
}

// Reads files directly first, to check the limit and the refusals, then shows two of them in the
// page, to check that it displays the same outcomes.
TEST(ReportFileContentView, ReadsAtMostFourMebibytesOfUTF8)
{
    const QString folder = home() + QStringLiteral("/files");
    QDir().mkpath(folder);
    QByteArray large;
    // Adds whole lines until the size reaches 5 MiB, or 5242880 bytes. A line takes 23 bytes in
    // UTF-8, so the loop ends after 227952 lines with 5242896 bytes, well over the limit. The dash
    // and the accented letters take several bytes each.
    while (large.size() < 5 * 1024 * 1024) {
        large += "log line — déjà vu\n";
    }
    struct Case {
        const char* name;
        QString path;
        // Counted in the characters of the QString, not in the bytes of the file. A length of -1
        // means that the exact size is not compared and a range is checked instead.
        qsizetype length;
        bool truncated;
    };
    // Invalid bytes empty the whole text: "bad.log" starts with a readable "abc", and yet its
    // expected length is 0. A missing file looks the same as an empty one, and neither counts as
    // truncated.
    const Case cases[] = {
        { "missing", folder + QStringLiteral("/missing.log"), 0, false },
        { "empty", writeFile(folder + QStringLiteral("/empty.log"), {}), 0, false },
        { "invalid UTF-8", writeFile(folder + QStringLiteral("/bad.log"), "abc\xff\xfe"), 0, false },
        { "text", writeFile(folder + QStringLiteral("/a.log"), "a\nb\n"), 4, false },
        // Cut inside a character: the partial character is dropped, the rest still shows.
        { "5 MiB", writeFile(folder + QStringLiteral("/large.log"), large), -1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportFileContentView::Text text = ReportFileContentView::readText(c.path);
        EXPECT_EQ(text.truncated, c.truncated);
        if (c.length >= 0) {
            EXPECT_EQ(text.content.size(), c.length);
        } else {
            // The limit counts bytes, so the text is turned back into UTF-8 to measure it. A
            // character has at most four bytes, so dropping a partial one at the end loses at most
            // three, and the result lies between the limit minus 3 and the limit.
            EXPECT_GT(text.content.toUtf8().size(), ReportFileContentView::maximumBytes - 4);
            EXPECT_LE(text.content.toUtf8().size(), ReportFileContentView::maximumBytes);
        }
    }
    // The link points to "a.log", which gave four characters above. Reading it through the link
    // gives nothing, so links are refused even when their target is readable.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/a.log"), folder + QStringLiteral("/link.log")));
    EXPECT_TRUE(ReportFileContentView::readText(folder + QStringLiteral("/link.log")).content.isEmpty());

    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        // The file and the name are given separately: the page reads "large.log" under the name
        // "engine.log".
        auto* page = new ReportFileContentView(QUrl::fromLocalFile(folder + QStringLiteral("/large.log")), QStringLiteral("engine.log"));
        std::unique_ptr<QWidget> stack(showInStack(page));
        // Some megabytes have to be read and displayed, so this wait is longer than the one for
        // the small file below.
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(page->truncated());
        EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("kelvra.reportFile.truncated")), nullptr);
        savePicture(page, QStringLiteral("file-truncated-") + language);
        // The file with invalid bytes has content on disk but still ends in the empty state, since
        // its text was refused.
        auto* empty = new ReportFileContentView(QUrl::fromLocalFile(folder + QStringLiteral("/bad.log")), QStringLiteral("bad.log"));
        std::unique_ptr<QWidget> emptyStack(showInStack(empty));
        ASSERT_TRUE(waitUntil([&] { return !empty->isLoading(); }));
        EXPECT_NE(empty->findChild<QLabel*>(QStringLiteral("kelvra.reportFile.empty")), nullptr);
        savePicture(empty, QStringLiteral("file-empty-") + language);
    }
}

// Opens three kinds of report: a folder with nothing in it, a crash report in each language, and a
// memory report. The folders are made once at the start and shared by the language passes.
TEST(ReportDetailView, OpeningMarksReadAndTheRowsOpenTheirPages)
{
    ExtensionEnvironments environments;
    const QString crashFolder = makeReport(ReportType::crash, QStringLiteral("c1"), kDate,
        { ReportArchive::engineLogFileName, ReportArchive::nativeLogFileName, ReportArchive::configFileName });
    // A bare folder counts as a report too, with the folder name as its id. It gets no metadata
    // here, unlike the folders from makeReport().
    QDir().mkpath(ReportArchive::reportDirectory(ReportType::crash, ReportArchive::reportRoot()) + QStringLiteral("/nothing"));
    makeReport(ReportType::oom, QStringLiteral("m1"), kDate, { ReportArchive::configFileName, QStringLiteral("memory.txt") });

    // A report without files is marked read all the same, and shows "Empty" and no toolbar.
    {
        // The block ends the life of this page and its stack before the language passes begin.
        const EngineReport empty = loadedReport(environments, ReportType::crash, QStringLiteral("nothing"));
        auto* page = new CrashReportDetailView(environments, empty);
        std::unique_ptr<QWidget> stack(showInStack(page));
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
        settle();
        // isVisible() is only true when the parents are shown as well, so this checks more than
        // that the label exists.
        EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("kelvra.reportDetail.empty"))->isVisible());
        EXPECT_EQ(page->findChild<QToolButton*>(QStringLiteral("kelvra.reportDetail.share")), nullptr);
        // The read state is kept as a ".read" file inside the report folder. It may be written
        // after the page has finished loading, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(empty.directory.toLocalFile() + QStringLiteral("/.read")); }));
        // Reloads from disk, which shows that the mark is understood when the reports are listed
        // again and is not just present.
        EXPECT_TRUE(loadedReport(environments, ReportType::crash, QStringLiteral("nothing")).isRead);
    }

    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        const EngineReport crash = loadedReport(environments, ReportType::crash, QStringLiteral("c1"));
        auto* page = new CrashReportDetailView(environments, crash);
        std::unique_ptr<QWidget> stack(showInStack(page));
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
        settle();
        QStringList names;
        for (const ReportFileRow& row : page->model()->files()) {
            names.append(row.displayName);
        }
        // The order is fixed by the page and is not alphabetical. It also matters below, because
        // the links are numbered by position from zero: "file.2" is the metadata and "file.3" the
        // configuration.
        EXPECT_EQ(names, (QStringList { QStringLiteral("engine.log"), QStringLiteral("backtrace.txt"), QStringLiteral("metadata.json"),
                             QStringLiteral("configuration.json") }));
        EXPECT_TRUE(page->model()->hasConfiguration());
        auto* share = page->findChild<QToolButton*>(QStringLiteral("kelvra.reportDetail.share"));
        ASSERT_NE(share, nullptr);
        ASSERT_NE(share->menu(), nullptr);
        savePicture(page, QStringLiteral("detail-crash-") + language);

        // The configuration opens as text, the metadata as a form.
        auto* configuration = page->findChild<NavigationLink*>(QStringLiteral("kelvra.reportDetail.file.3"));
        ASSERT_NE(configuration, nullptr);
        configuration->click();
        auto* text = qobject_cast<ReportFileContentView*>(NavigationStackCompat::of(page)->currentPage());
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !text->isLoading(); }));
        // The two lines are the filler that makeReport() puts into the file, so the page shows the
        // content unchanged.
        EXPECT_EQ(text->content(), QStringLiteral("configuration.json line 1\nconfiguration.json line 2\n"));
        savePicture(text, QStringLiteral("text-page-") + language);
        // The detail page has to be the current one again before its next link is opened.
        NavigationStackCompat::of(page)->pop();
        settle();
        auto* metadataLink = page->findChild<NavigationLink*>(QStringLiteral("kelvra.reportDetail.file.2"));
        ASSERT_NE(metadataLink, nullptr);
        metadataLink->click();
        // The metadata opens in another type of page than the other files, and the cast gives null
        // if it was opened as plain text.
        auto* metadata = qobject_cast<MetadataFormView*>(NavigationStackCompat::of(page)->currentPage());
        ASSERT_NE(metadata, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !metadata->isLoading(); }));
        EXPECT_EQ(metadata->entries().size(), 3);
        savePicture(metadata, QStringLiteral("metadata-page-") + language);
    }

    // A memory report's figures and configuration open as text.
    const EngineReport memory = loadedReport(environments, ReportType::oom, QStringLiteral("m1"));
    auto* memoryPage = new OOMReportDetailView(environments, memory);
    std::unique_ptr<QWidget> memoryStack(showInStack(memoryPage));
    ASSERT_TRUE(waitUntil([&] { return !memoryPage->model()->isLoading(); }));
    settle();
    // The rows of a memory report are named by file name, while those of a crash report are named
    // by position.
    EXPECT_NE(memoryPage->findChild<NavigationLink*>(QStringLiteral("kelvra.reportDetail.file.configuration.json")), nullptr);
    savePicture(memoryPage, QStringLiteral("detail-oom-en"));
    auto* figures = memoryPage->findChild<NavigationLink*>(QStringLiteral("kelvra.reportDetail.file.memory.txt"));
    ASSERT_NE(figures, nullptr) << "the memory figures could not be opened";
    figures->click();
    // Only checks that some other page has come on top of the detail page, not which type it has.
    ASSERT_TRUE(waitUntil([&] { return NavigationStackCompat::of(memoryPage)->currentPage() != memoryPage; }));
}

// Covers one report through a successful share, a failed share and the deletion. The folder is
// removed and made again between the steps, so they have to stay in this order.
TEST(ReportDetailView, ShareOffersTheArchiveAndDeleteReturnsToTheList)
{
    ExtensionEnvironments environments;
    const QString folder = makeReport(ReportType::crash, QStringLiteral("c2"), kDate, { QStringLiteral("engine.log"), ReportArchive::configFileName });
    const EngineReport report = loadedReport(environments, ReportType::crash, QStringLiteral("c2"));
    // A plain label takes the place of the list at the bottom of the stack. Without a page below
    // it, the detail page would have nothing to return to after the deletion.
    auto* root = new QLabel(QStringLiteral("list"));
    std::unique_ptr<QWidget> holder(showInStack(root));
    auto* stack = NavigationStackCompat::of(root);
    auto* page = new CrashReportDetailView(environments, report);
    stack->push(page);
    ASSERT_TRUE(waitUntil([&] { return !page->model()->isLoading(); }));
    settle();

    auto* share = page->findChild<QToolButton*>(QStringLiteral("kelvra.reportDetail.share"));
    ASSERT_NE(share, nullptr);
    QAction* withConfiguration = share->menu()->findChild<QAction*>(QStringLiteral("kelvra.reportDetail.share.configuration"));
    ASSERT_NE(withConfiguration, nullptr);
    // A QPointer turns null by itself when the menu is destroyed, so it never points to a menu
    // that is gone.
    QPointer<ShareMenu> shown;
    auto* picker = page->findChild<SharingServicePicker*>(QStringLiteral("kelvra.reportDetail.picker"));
    ASSERT_NE(picker, nullptr);
    // Connected before the action is triggered, so that the signal cannot be missed.
    QObject::connect(picker, &SharingServicePicker::menuShown, [&](ShareMenu* menu) { shown = menu; });
    withConfiguration->trigger();
    // The menu only comes once the archive is ready, so the wait leaves time for packing.
    ASSERT_TRUE(waitUntil([&] { return !shown.isNull(); }, std::chrono::seconds(10)));
    // The archive is named after the report id, so the report "c2" becomes "c2.zip" in the cache
    // directory.
    const QString archive = FilePath::cacheDirectory() + QStringLiteral("/crash_reports/c2.zip");
    EXPECT_EQ(shown->file(), QUrl::fromLocalFile(archive));
    savePicture(page, QStringLiteral("detail-share-menu-en"));
    keepPicture(shown->grab().toImage(), QStringLiteral("tools"), QStringLiteral("share-menu-en"));
    shown->close();
    QProcess unzip;
    // With -Z1 the tool lists the entry names only, one on each line. It has to be installed where
    // the test runs.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archive });
    unzip.waitForFinished();
    // Empty parts are skipped because the output ends with a line break. The list has to match
    // exactly, so the ".read" mark may not be in the archive, while the configuration has to be,
    // as this action asks for it.
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("configuration.json"), QStringLiteral("engine.log"), QStringLiteral("metadata.json") }));

    // A copy that fails shows the export alert and no menu.
    shown.clear();
    // Removes the archive made above as well as the report itself, so that the export can neither
    // reuse the old file nor find anything to copy.
    QDir(FilePath::cacheDirectory()).removeRecursively();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    share->menu()->findChild<QAction*>(QStringLiteral("kelvra.reportDetail.share.plain"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return alertBox(page) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_TRUE(alertBox(page)->text().startsWith(QStringLiteral("Failed to export crash reports")));
    EXPECT_TRUE(shown.isNull());
    savePicture(alertBox(page), QStringLiteral("detail-export-failed-en"));
    alertBox(page)->accept();
    settle();
    // Closing the box has to clear the alert in the model too, not just hide the box.
    EXPECT_FALSE(page->model()->alert().has_value());

    // Delete: without asking, the folder goes and the list shows again.
    makeReport(ReportType::crash, QStringLiteral("c2"), kDate, { QStringLiteral("engine.log") });
    page->findChild<QToolButton*>(QStringLiteral("kelvra.reportDetail.delete"))->click();
    // The page leaves the stack by itself after the deletion, since nothing in the test pops it.
    ASSERT_TRUE(waitUntil([&] { return stack->currentPage() == root; }));
    EXPECT_FALSE(QFileInfo::exists(folder));
}
