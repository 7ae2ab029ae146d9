// The log page's models over the scripted engine: level and search filters, the search
// delay, incremental updates and rebuilds, pause, the list caps, clearing, and the export
// text and file.

#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "Library/storage/Profile.h"
#include "tests/engine_screens/LogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using test::engineLine;
using test::engineLines;
using test::messages;
using test::ScriptedLog;

// Waits out the search delay and every queued update.
void settle(const LogDataModel& data)
{
    // While the timer runs the search text has not been applied. A failed ASSERT only leaves this
    // helper; the calling test goes on.
    ASSERT_TRUE(test::waitUntil([&] { return !data.searchTimer().isActive(); }));
    // The second pass handles updates that were queued during the first.
    QApplication::processEvents();
    QApplication::processEvents();
}

QList<int> levels(const QList<LogEntry>& entries)
{
    QList<int> list;
    for (const LogEntry& entry : entries) {
        list.append(entry.level);
    }
    return list;
}

// The order of the members matters: the reference is bound to the data model owned by the view
// model, which must be built first. The model gets a bare pointer to the client, so the log has to
// outlive the page.
struct Page {
    explicit Page(ScriptedLog& log, const QString& search = {}) : model(log.client.get(), search), data(*model.dataModel()) {}

    LogViewModel model;
    LogDataModel& data;
};

TEST(LogModelsTest, TheLevelShowsItsOwnAndEveryMoreSevereLine)
{
    ScriptedLog log;
    log.send(engineLines(7));
    Page page(log);
    EXPECT_TRUE(page.data.filteredLogs().isEmpty()) << "nothing before the search text's first value";
    settle(page.data);
    // Lower numbers are more severe. With no level chosen the engine's default applies, here 4, so
    // levels 5 and 6 are left out.
    EXPECT_EQ(levels(page.data.filteredLogs()), (QList<int>{0, 1, 2, 3, 4}));
    page.model.setSelectedLogLevel(ZovavuLogLevel::error);
    settle(page.data);
    EXPECT_EQ(levels(page.data.visibleLogs()), (QList<int>{0, 1, 2}));
    // The new default has no effect while error is selected. Removing the selection brings it into
    // force, and all seven lines pass.
    log.peer.sendDefaultLogLevel(ZovavuLogLevel::trace);
    page.model.setSelectedLogLevel(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return page.data.filteredLogs().size() == 7; }));
}

TEST(LogModelsTest, SearchIsCaseSensitiveCanonicalAndWaitsForTheLastKey)
{
    ScriptedLog log;
    const QString composed = QString::fromUtf8("caf\u00e9 opened");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    log.send({engineLine(2, QStringLiteral("ERROR dial tcp")), engineLine(4, QStringLiteral("error is lower-case")),
              engineLine(4, composed)});
    Page page(log);
    settle(page.data);
    ASSERT_EQ(page.data.filteredLogs().size(), 3);

    page.model.setSearchText(QStringLiteral("err"));
    // Lets the first text be taken in, so that the second one arrives during the delay and has to
    // start it again.
    ASSERT_TRUE(test::waitUntilIdle());
    page.model.setSearchText(QStringLiteral("error"));
    EXPECT_TRUE(page.data.searchTimer().isActive());
    EXPECT_EQ(page.data.filteredLogs().size(), 3) << "nothing re-filtered while keys come";
    settle(page.data);
    EXPECT_EQ(messages(page.data.filteredLogs()), QStringList{engineLine(4, QStringLiteral("error is lower-case")).message});

    // The search text spells the letter as e plus a combining accent, the log line as one
    // character. They match because canonically equal spellings count as the same text.
    page.model.setSearchText(decomposed);
    settle(page.data);
    EXPECT_EQ(messages(page.data.filteredLogs()), QStringList{engineLine(4, composed).message});
    EXPECT_TRUE(LogDataModel::matchesSearch(QStringLiteral("\x1b[31mred"), QStringLiteral("[31m")))
        << "escape sequences count as text";
}

TEST(LogModelsTest, NewLinesAreAddedWithoutRebuildingAndAnUnchangedCountPublishesNothing)
{
    ScriptedLog log;
    log.send(engineLines(5));
    Page page(log);
    settle(page.data);
    const int processings = page.data.fullProcessings();
    QSignalSpy filtered(&page.data, &LogDataModel::filteredLogsChanged);
    // Levels repeat every seven lines, so starting at 7 gives levels 0 and 1, which are shown.
    // Starting at 5 would give levels 5 and 6, which the default level hides.
    log.send(engineLines(2, 7));
    settle(page.data);
    EXPECT_EQ(page.data.fullProcessings(), processings);
    // Both lines are published with one signal.
    EXPECT_EQ(filtered.size(), 1);
    EXPECT_EQ(page.data.filteredLogs().size(), 7);

    filtered.clear();
    log.peer.sendDefaultLogLevel(ZovavuLogLevel::info); // same level, no new line
    ASSERT_TRUE(log.peer.waitForSubscribers(1));
    // A line sent after it arrives after it: only the line changes the list.
    log.send({ engineLine(4, QStringLiteral("after")) });
    ASSERT_TRUE(test::waitUntil([&] { return page.data.filteredLogs().size() == 8; }));
    // A second, late signal would still be counted after this.
    settle(page.data);
    EXPECT_EQ(filtered.size(), 1);
}

TEST(LogModelsTest, MoreLinesThanTheBufferKeepsRebuildTheList)
{
    ScriptedLog log(10);
    log.send(engineLines(5));
    Page page(log);
    // At trace no line is filtered out, so the result can be compared directly with the client's
    // own list.
    page.model.setSelectedLogLevel(ZovavuLogLevel::trace);
    settle(page.data);
    const int processings = page.data.fullProcessings();
    // The client keeps 10 lines. After 25 more, none of the 5 already shown is left in it, so
    // there is nothing to append to and the list has to be built again.
    log.send(engineLines(25, 5));
    settle(page.data);
    EXPECT_GT(page.data.fullProcessings(), processings);
    EXPECT_EQ(messages(page.data.filteredLogs()), messages(log.client->logList().entries));
}

TEST(LogModelsTest, PauseFreezesTheLinesALevelChangeRefiltersThemAndResumeShowsWhatCame)
{
    ScriptedLog log;
    log.send(engineLines(7));
    Page page(log);
    page.model.setSelectedLogLevel(ZovavuLogLevel::trace);
    settle(page.data);
    page.model.togglePause();
    // The pause has to take effect before the next lines are sent.
    settle(page.data);
    log.send(engineLines(7, 7));
    settle(page.data);
    EXPECT_EQ(page.data.filteredLogs().size(), 7) << "frozen while paused";
    page.model.setSelectedLogLevel(ZovavuLogLevel::warn);
    settle(page.data);
    // The client holds 14 lines by now, but the filter runs over the 7 frozen ones and leaves
    // four. All 14 would have given eight, which is what appears after resuming.
    EXPECT_EQ(levels(page.data.filteredLogs()), (QList<int>{0, 1, 2, 3}));
    page.model.togglePause();
    settle(page.data);
    EXPECT_EQ(levels(page.data.filteredLogs()), (QList<int>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST(LogModelsTest, TheShownListKeepsOneThousandToTwelveHundredFiftyAndTheFilteredThreeThousand)
{
    ScriptedLog log;
    Page page(log);
    page.model.setSelectedLogLevel(ZovavuLogLevel::trace);
    settle(page.data);
    log.send(engineLines(1000));
    settle(page.data);
    // Five batches of 50 bring the shown list from 1000 to exactly 1250, the largest size it may
    // have.
    for (int sent = 1000; sent < 1250; sent += 50) {
        log.send(engineLines(50, sent));
        settle(page.data);
    }
    EXPECT_EQ(page.data.visibleLogs().size(), 1250);
    log.send(engineLines(1, 1250));
    settle(page.data);
    // One line over the limit cuts the list to the newest 1000, not to 1250. The next 249 lines
    // can then be added without another cut.
    EXPECT_EQ(page.data.visibleLogs().size(), 1000);
    EXPECT_EQ(page.data.visibleLogs().constLast().message, engineLines(1, 1250).constFirst().message);
    // Six batches of 500 bring the total to 4251 lines, well past the limit of the filtered list.
    for (int sent = 1251; sent < 4000; sent += 500) {
        log.send(engineLines(500, sent));
        settle(page.data);
    }
    EXPECT_EQ(page.data.filteredLogs().size(), LogDataModel::filteredLimit);
    // The size depends on how many lines came since the last cut, so only the upper limit is
    // certain.
    EXPECT_LE(page.data.visibleLogs().size(), 1250);
}

TEST(LogModelsTest, ClearingWhilePausedResumesAndEmptiesEverythingUntilNewLinesCome)
{
    ScriptedLog log;
    log.send(engineLines(5));
    Page page(log);
    settle(page.data);
    page.model.togglePause();
    settle(page.data);
    page.data.clearLogs();
    // These checks follow the call directly, without settling: clearing ends the pause and empties
    // both lists and the client's log before it returns.
    EXPECT_FALSE(page.model.isPaused());
    EXPECT_TRUE(page.data.filteredLogs().isEmpty());
    EXPECT_TRUE(page.data.visibleLogs().isEmpty());
    EXPECT_TRUE(log.client->logList().entries.isEmpty());
    // Updates still queued from before the clear must not bring the old lines back.
    settle(page.data);
    EXPECT_TRUE(page.data.visibleLogs().isEmpty());
    // Nobody resumes by hand here, so the line can only appear because clearing ended the pause.
    log.send({engineLine(4, QStringLiteral("after the clear"))});
    ASSERT_TRUE(test::waitUntil([&] { return page.data.visibleLogs().size() == 1; }));
}

TEST(LogModelsTest, TheExportTextAndFile)
{
    ScriptedLog log;
    Page empty(log);
    settle(empty.data);
    EXPECT_EQ(empty.data.logText(), QString());
    // An empty log can be exported too: it gets a file URL, and the size is 0.
    empty.data.prepareLogFile();
    ASSERT_FALSE(empty.data.logFileURL().isEmpty());
    EXPECT_EQ(QFileInfo(empty.data.logFileURL().toLocalFile()).size(), 0);

    log.send({engineLine(4, QStringLiteral("one")), engineLine(2, QStringLiteral("two"))});
    Page page(log);
    settle(page.data);
    const QString expected = engineLine(4, QStringLiteral("one")).message + QLatin1Char('\n') +
                             engineLine(2, QStringLiteral("two")).message;
    EXPECT_EQ(page.data.logText(), expected) << "escape codes kept, no final line feed";

    page.data.prepareLogFile();
    const QString first = page.data.logFileURL().toLocalFile();
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected);
    // Both paths are made absolute, so a different spelling of the same directory does not fail
    // the check.
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(Profile::shareDirectory()).absolutePath());
    EXPECT_EQ(test::ownerPermissions(first), test::ownerOnly);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("logs-")));
    // The file's name holds the second it was made in: the next one is made in a later one.
    const qint64 madeIn = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > madeIn; }));
    page.data.prepareLogFile();
    EXPECT_FALSE(QFile::exists(first)) << "preparing again removes the first file";
    EXPECT_TRUE(QFile::exists(page.data.logFileURL().toLocalFile()));
}

TEST(LogModelsTest, TheFileNameUsesTheCLocaleAndTheGregorianCalendar)
{
    const QDateTime when(QDate(2026, 12, 15), QTime(6, 19, 43));
    // A default-constructed QLocale is a copy of the current default. That default holds for the
    // whole process, so it is put back at the end; EXPECT does not leave the test, so a mismatch
    // cannot skip that step.
    const QLocale saved;
    // Formatting by this locale could give other digits or another calendar, while the name must
    // keep plain digits and the year 2026.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    EXPECT_EQ(LogDataModel::exportFileName(when), QStringLiteral("logs-2026-12-15-06:19:43.txt"));
    QLocale::setDefault(saved);
}

TEST(LogModelsTest, CopyLeavesOnlyThePlainText)
{
    ScriptedLog log;
    log.send({engineLine(4, QStringLiteral("copied"))});
    Page page(log);
    settle(page.data);
    // The clipboard starts with HTML, so copying has to replace its whole content and not just set
    // the text beside it. The clipboard takes ownership of the object, so it is not deleted here.
    auto* old = new QMimeData;
    old->setHtml(QStringLiteral("<b>old</b>"));
    QApplication::clipboard()->setMimeData(old);
    page.data.copyToClipboard();
    const QMimeData* now = QApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), engineLine(4, QStringLiteral("copied")).message);
    EXPECT_FALSE(now->hasHtml());
}

TEST(LogModelsTest, ToggleSearchClosesTheFieldAndEmptiesItsText)
{
    ScriptedLog log;
    // A model that starts with a search text has its field open from the beginning, so the first
    // toggle closes it. The text must go as well, or a hidden filter would stay in force.
    LogViewModel model(log.client.get(), QStringLiteral("dns"));
    EXPECT_TRUE(model.isSearching());
    model.toggleSearch();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.searchText(), QString());
}

} // namespace
} // namespace kelvra
