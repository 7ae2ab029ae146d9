// The log page over the scripted engine: what it shows while it waits, the level menu, the
// search switch and its remembered text, pause, clearing, saving to a file, sharing, and
// screenshot mode; then pictures of each state.

#include "ApplicationLibrary/engine/ANSIColors.h"
#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogExportController.h"
#include "ApplicationLibrary/engine/LogTextView.h"
#include "ApplicationLibrary/engine/LogView.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "Library/core/Variant.h"
#include "Library/storage/Profile.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/engine_screens/LogTestSupport.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using test::engineLine;
using test::engineLines;

// A missing child fails the test under its name and gives null. `ASSERT_TRUE` cannot be used here
// because the function returns a value.
template <typename T>
T* child(QObject& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

// A log page with its own peer and environments. The members are destroyed in reverse order, so
// the view goes first, then the environments it was built on, then the peer they talk to. A new
// member must keep that order.
struct LogViewPage {
    // Without `connect` the test sees the page before it has a connection; without `settled` it
    // sees the page before the pending events have run.
    explicit LogViewPage(bool connect = true, bool settled = true)
    {
        if (connect) {
            environments.connectCommandClient();
            EXPECT_TRUE(test::waitUntil([&] { return environments.commandClient()->isConnected(); }));
        }
        view = std::make_unique<LogView>(environments);
        view->resize(720, 480);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        if (settled) {
            settle();
        }
    }

    // Waits for both delays between new lines and shown text: the search timer, after which the
    // filter runs, and the build of the text view. Checking one of them alone could read the text
    // of the previous state. The last `processEvents` delivers what the end of the build has
    // queued.
    void settle() const
    {
        EXPECT_TRUE(test::waitUntil([&] {
            QApplication::processEvents();
            return !view->viewModel()->dataModel()->searchTimer().isActive() && !view->textView()->isBuilding();
        }));
        QApplication::processEvents();
    }
    void trigger(const QString& name) const { child<QAction>(*view, name)->trigger(); }
    // An empty string means that the label is hidden, whatever text it still holds. `isVisibleTo`
    // asks about the label within the page, so the result does not depend on the window being on a
    // screen.
    QString status() const
    {
        auto* label = child<QLabel>(*view, QStringLiteral("kelvra.logs.status"));
        return label->isVisibleTo(view.get()) ? label->text() : QString();
    }
    bool showsLog() const { return view->textView()->isVisibleTo(view.get()); }
    LogDataModel& data() const { return *view->viewModel()->dataModel(); }

    test::ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    std::unique_ptr<LogView> view;
};

// Null both when no presenter exists and when it has no box, so a test can use it to check that no
// alert came up.
QMessageBox* alertBox(LogView& view)
{
    auto* presenter = view.findChild<AlertPresenter*>();
    return presenter ? presenter->box() : nullptr;
}

TEST(LogViewTest, WhileWaitingThePageSaysForWhatAndAsksForTheEngine)
{
    LogViewPage page(false, false);
    EXPECT_EQ(page.status(), QStringLiteral("Service not started"));
    // The moment the client is connected, before the engine's first batch has come.
    std::optional<bool> progressShown;
    // On a busy machine the engine's first batch can reach the page before the connection is
    // announced; then there was no such moment to look at.
    QObject::connect(page.environments.commandClient(), &CommandClient::isConnectedChanged, page.view.get(), [&] {
        // `!progressShown` asks whether a value was stored, not whether it is false, so the look
        // at the page is taken once, at the first notice that comes before the first batch.
        if (!progressShown && !page.data().initialLogsReceived()) {
            progressShown = child<QProgressBar>(*page.view, QStringLiteral("kelvra.logs.progress"))->isVisibleTo(page.view.get()) &&
                            page.status().isEmpty();
        }
    });
    // The fixture was told not to connect, so a subscriber can only come from the page itself.
    EXPECT_TRUE(page.peer.waitForSubscribers(1)) << "showing the status asked for the connection";
    ASSERT_TRUE(test::waitUntil([&] { return page.data().initialLogsReceived(); }));
    // Compared with false on purpose: true passes, and so does an empty optional, which means that
    // there was no such moment to see.
    EXPECT_NE(progressShown, false) << "connected, before the first batch";
    page.settle();
    EXPECT_EQ(page.status(), QStringLiteral("Empty logs"));
}

TEST(LogViewTest, AControlledRemoteServerReadsConnecting)
{
    LogViewPage page(false);
    RemoteServer office;
    office.name = QStringLiteral("office");
    // A closed port on loopback: the client keeps trying and never connects.
    office.url = QStringLiteral("https://127.0.0.1:1");
    page.environments.selectRemoteServer(office);
    // With the peer closed and the client disconnected, the local engine cannot supply a batch
    // that would replace the status text.
    page.peer.close();
    page.environments.commandClient()->disconnect();
    page.view->viewModel()->dataModel()->clearLogs();
    page.settle();
    EXPECT_EQ(page.status(), QStringLiteral("Connecting..."));
    page.environments.selectLocalDevice();
}

TEST(LogViewTest, TheLevelMenuStoresNoneOrTheLevel)
{
    LogViewPage page;
    page.trigger(QStringLiteral("kelvra.logs.level.5"));
    EXPECT_EQ(page.view->viewModel()->selectedLogLevel(), 5);
    EXPECT_TRUE(child<QAction>(*page.view, QStringLiteral("kelvra.logs.level.5"))->isChecked());
    page.trigger(QStringLiteral("kelvra.logs.level.default"));
    // The default entry stores the absence of a level, not a number that happens to be the
    // default.
    EXPECT_EQ(page.view->viewModel()->selectedLogLevel(), std::nullopt);
}

TEST(LogViewTest, SearchShowsAndHidesItsFieldAndTheTextSurvivesLeavingThePage)
{
    LogViewPage page;
    auto* field = child<QLineEdit>(*page.view, QStringLiteral("kelvra.logs.searchField"));
    EXPECT_FALSE(field->isVisibleTo(page.view.get()));
    page.trigger(QStringLiteral("kelvra.logs.search"));
    EXPECT_TRUE(field->isVisibleTo(page.view.get()));
    QTest::keyClicks(field, QStringLiteral("dns"));
    EXPECT_EQ(page.view->viewModel()->searchText(), QStringLiteral("dns"));
    // The same action switches the search off, which hides the field and drops its text. The
    // filter must not stay active without a visible field.
    page.trigger(QStringLiteral("kelvra.logs.search"));
    EXPECT_FALSE(field->isVisibleTo(page.view.get()));
    EXPECT_EQ(page.view->viewModel()->searchText(), QString());

    page.trigger(QStringLiteral("kelvra.logs.search"));
    QTest::keyClicks(field, QStringLiteral("router"));
    // The page is destroyed while its search is still on, unlike above. The environments outlive
    // it, and the next view made from them picks up the text and the open search. Destroying the
    // first view before making the second matters: the test is about leaving the page, not about
    // two pages side by side.
    page.view.reset();
    LogView again(page.environments);
    EXPECT_EQ(again.viewModel()->searchText(), QStringLiteral("router"));
    EXPECT_TRUE(again.viewModel()->isSearching());
}

TEST(LogViewTest, ANewLevelSearchOrPauseSnapshotShowsExactlyTheNewlyFilteredLines)
{
    LogViewPage page;
    page.peer.sendLogs(engineLines(40));
    // Level 6 is the highest of the sent levels, so all 40 lines pass and the later counts depend
    // only on the filters set below.
    page.view->viewModel()->setSelectedLogLevel(6);
    ASSERT_TRUE(test::waitUntil([&] { return page.data().visibleLogs().size() == 40; }));
    page.settle();
    // Builds the expected text from the model's visible lines at the time of the call, so it has
    // to be called again after each change of filter.
    const auto shown = [&] {
        QStringList lines;
        for (const LogEntry& entry : page.data().visibleLogs()) {
            lines.append(ANSIColors::parse(entry.message).text);
        }
        return lines.join(QLatin1Char('\n'));
    };
    // Each of these keeps the last line, which an append-only view would take for "nothing new".
    page.view->viewModel()->setSearchText(QStringLiteral("line 3"));
    ASSERT_TRUE(test::waitUntil([&] { return page.data().visibleLogs().size() == 11; }));
    page.settle();
    EXPECT_EQ(page.view->textView()->toPlainText(), shown());
    page.trigger(QStringLiteral("kelvra.logs.pause"));
    page.trigger(QStringLiteral("kelvra.logs.level.4"));
    ASSERT_TRUE(test::waitUntil([&] { return page.data().visibleLogs().size() == 9; }));
    page.settle();
    EXPECT_EQ(page.view->textView()->toPlainText(), shown());
}

TEST(LogViewTest, ClearLogsResumesEmptiesTheViewAndClearsTheEnginesLog)
{
    LogViewPage page;
    page.peer.sendLogs(engineLines(5));
    ASSERT_TRUE(test::waitUntil([&] { return page.data().visibleLogs().size() == 5; }));
    page.settle();
    EXPECT_TRUE(page.showsLog());
    // Paused first, so that clearing has something to resume; a page left paused would show no new
    // lines after the clear.
    page.trigger(QStringLiteral("kelvra.logs.pause"));
    EXPECT_TRUE(page.view->viewModel()->isPaused());
    page.trigger(QStringLiteral("kelvra.logs.clear"));
    EXPECT_FALSE(page.view->viewModel()->isPaused());
    page.settle();
    EXPECT_FALSE(page.showsLog());
    // Waited for, because the request reaches the peer over the command channel some time after
    // the view has emptied.
    EXPECT_TRUE(page.peer.waitForRequest(QStringLiteral("command.clearLogs")));
}

TEST(LogViewTest, ToFileProposesLogsTxtSavesTheExactTextAndRemovesThePreparedFile)
{
    LogViewPage page;
    page.peer.sendLogs({engineLine(4, QStringLiteral("saved line")), engineLine(2, QStringLiteral("second"))});
    ASSERT_TRUE(test::waitUntil([&] { return page.data().filteredLogs().size() == 2; }));
    page.trigger(QStringLiteral("kelvra.logs.toFile"));
    QFileDialog* dialog = nullptr;
    // The dialog is assigned inside the condition, so the pointer is set once the wait succeeds.
    // The file is prepared before the dialog appears, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = page.view->exportController()->saveDialog()) != nullptr; }));
    EXPECT_TRUE(page.view->exportController()->picker()->menu() == nullptr) << "never the share menu";
    // Taken while the dialog is open: after the save the model's URL is empty and the path could
    // no longer be checked.
    const QString prepared = page.data().logFileURL().toLocalFile();
    EXPECT_TRUE(QFile::exists(prepared));
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("logs.txt"));

    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("logs.txt"));
    dialog->selectFile(path);
    // `QFileDialog` makes `done` protected, while `QDialog` has it public. The call is virtual, so
    // the file dialog's own handling still runs.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    page.settle();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared with the model's text, colour codes or not, so the saved file must match it
    // character for character.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), page.data().logText());
    EXPECT_FALSE(QFile::exists(prepared));
    EXPECT_TRUE(page.data().logFileURL().isEmpty());
    EXPECT_EQ(alertBox(*page.view), nullptr);

    // Kept to tell the dialogs apart: the controller may still report the old one just after the
    // action, so the wait asks for a different address. The pointer is compared and not
    // dereferenced.
    const QFileDialog* first = dialog;
    page.trigger(QStringLiteral("kelvra.logs.toFile"));
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = page.view->exportController()->saveDialog();
        return dialog && dialog != first;
    }));
    const QString second = page.data().logFileURL().toLocalFile();
    // A folder that does not exist, typed as a user would.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("missing/folder/logs.txt"));
    // Makes sure that the dialog took the typed path; with another folder the save could succeed
    // and the failure below would not be tested.
    ASSERT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("missing/folder/logs.txt")));
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    page.settle();
    // The prepared file goes away after a failed save as well, and the user is told through the
    // alert.
    EXPECT_FALSE(QFile::exists(second));
    ASSERT_TRUE(test::waitUntil([&] { return alertBox(*page.view) != nullptr; }));
    EXPECT_TRUE(alertBox(*page.view)->text().contains(QStringLiteral("export log file")));
}

TEST(LogViewTest, ShareOpensTheShareMenuAndOnlyAChoiceKeepsTheFile)
{
    LogViewPage page;
    page.peer.sendLogs({engineLine(4, QStringLiteral("shared line"))});
    ASSERT_TRUE(test::waitUntil([&] { return page.data().filteredLogs().size() == 1; }));
    LogExportController* exporter = page.view->exportController();

    page.trigger(QStringLiteral("kelvra.logs.share"));
    ASSERT_TRUE(test::waitUntil([&] { return exporter->picker()->menu() != nullptr; }));
    EXPECT_EQ(exporter->saveDialog(), nullptr) << "never the save dialog";
    // Read while the menu is open, because closing it without a choice removes the file.
    const QString closed = page.data().logFileURL().toLocalFile();
    exporter->picker()->menu()->close();
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(closed); }));

    page.trigger(QStringLiteral("kelvra.logs.share"));
    ASSERT_TRUE(test::waitUntil([&] { return exporter->picker()->menu() != nullptr; }));
    const QString copied = page.data().logFileURL().toLocalFile();
    ShareMenu* menu = exporter->picker()->menu();
    QAction* copy = menu->actions().value(0);
    ASSERT_TRUE(copy);
    // A real `QMenu` hides before it reports the chosen action, and the steps follow that order.
    // The close by itself looks just like the cancelled menu above, so the exporter must not
    // delete the file before a choice had its chance to arrive.
    menu->close();
    copy->trigger();
    Q_EMIT menu->triggered(copy);
    // Gives a delayed removal the time to happen; checking at once would pass even if the file
    // were deleted a moment later.
    ASSERT_TRUE(test::waitUntilIdle());
    EXPECT_TRUE(QFile::exists(copied));
    EXPECT_EQ(QFileInfo(copied).absolutePath(), QDir(Profile::shareDirectory()).absolutePath());
    // The log may hold private details, so the shared copy must give its owner read and write
    // rights and leave group and others with none.
    EXPECT_EQ(test::ownerPermissions(copied), test::ownerOnly);
}

TEST(LogViewTest, ScreenshotModeShowsTheFourFixedLinesAndNeverScrolls)
{
    // Set before the page is built, so that the page is in this mode from its construction on. The
    // checks below are all `EXPECT_`, which go on after a failure, so the flag is reset at the end
    // and does not leak into later tests.
    Variant::screenshotMode = true;
    LogViewPage page;
    // Real lines are sent to show that they do not replace the fixed ones.
    page.peer.sendLogs(engineLines(50));
    page.settle();
    EXPECT_EQ(page.view->textView()->toPlainText(), LogView::screenshotLines().join(QLatin1Char('\n')));
    EXPECT_FALSE(page.view->textView()->shouldAutoScroll());
    Variant::screenshotMode = false;
}

// Sets both the window and the text colours, so the pictures do not depend on the theme of the
// machine that runs the tests. Roles not named here keep the application's values.
QPalette paletteOf(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf6, 0xf6, 0xf6));
    palette.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x1d, 0x1d, 0x1f));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x1d, 0x1d, 0x1f));
    palette.setColor(QPalette::Button, dark ? QColor(0x2d, 0x2d, 0x2d) : QColor(0xea, 0xea, 0xea));
    palette.setColor(QPalette::ButtonText, dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x1d, 0x1d, 0x1f));
    return palette;
}

TEST(LogViewTest, Pictures)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        test::LanguageScope scope(language);
        {
            LogViewPage waiting(false);
            // The peer closes before the client disconnects, so a new attempt of the page to
            // connect finds nobody and the picture shows the waiting state.
            waiting.peer.close();
            waiting.environments.commandClient()->disconnect();
            waiting.settle();
            test::savePicture(*waiting.view, QStringLiteral("logs-not-started-") + language, {720, 360});
        }
        {
            LogViewPage empty;
            // An empty batch still counts as the first batch, which is what moves the page from
            // waiting to empty.
            empty.peer.sendLogs({});
            ASSERT_TRUE(test::waitUntil([&] { return empty.data().initialLogsReceived(); }));
            empty.settle();
            test::savePicture(*empty.view, QStringLiteral("logs-empty-") + language, {720, 360});
        }
        for (const bool dark : {false, true}) {
            LogViewPage page;
            // Set before the lines come, so that their colours are adjusted to this background
            // when the text is first built.
            page.view->setPalette(paletteOf(dark));
            page.peer.sendLogs(engineLines(40));
            page.view->viewModel()->setSelectedLogLevel(6);
            page.trigger(QStringLiteral("kelvra.logs.search"));
            page.view->viewModel()->setSearchText(QStringLiteral("line 3"));
            // The same 11 lines as in the filter test, numbers 3 and 30 to 39, so the picture
            // holds highlighted hits.
            ASSERT_TRUE(test::waitUntil([&] { return page.data().visibleLogs().size() == 11; }));
            page.settle();
            test::savePicture(*page.view, QStringLiteral("logs-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language),
                              {720, 480});
            if (dark) {
                QMenu* menu = page.view->othersMenu();
                menu->setPalette(paletteOf(true));
                // `savePicture` resizes the menu to the given size, so its size hint is passed to
                // avoid cut or empty space. It also leaves the menu shown, hence the `hide` calls
                // below.
                test::savePicture(*menu, QStringLiteral("logs-menu-") + language, menu->sizeHint());
                QMenu* levels = child<QMenu>(*page.view, QStringLiteral("kelvra.logs.levelMenu"));
                test::savePicture(*levels, QStringLiteral("logs-menu-level-") + language, levels->sizeHint());
                QMenu* save = child<QMenu>(*page.view, QStringLiteral("kelvra.logs.saveMenu"));
                test::savePicture(*save, QStringLiteral("logs-menu-save-") + language, save->sizeHint());
                menu->hide();
                levels->hide();
                save->hide();
            }
        }
    }
}

} // namespace
} // namespace kelvra
