// The custom configuration editor: the delayed store on a test clock, imports and drops
// (size limit, invalid UTF-8, only the first item), the editor the window installs, and
// its pictures.

#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigView.h"
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigViewModel.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigEditorKey.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/TerminalAppearancePreferences.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/TestSupport.h"
#include "tests/terminal_appearance/AppearanceTestSupport.h"

#include <QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kelvra;
using namespace kelvra::test;
using Scheme = TerminalAppearanceScheme;
using namespace std::chrono_literals;

namespace {

// Time that passes only when the test says so.
class TestClock : public QObject {
    Q_OBJECT

public:
    // Starts at zero and moves through advance(); sleepers compute their deadlines from it.
    std::chrono::milliseconds now { 0 };

    // The time moves before the signal goes out, because a woken sleeper compares `now` with its
    // deadline and would go back to waiting if it saw the old value. Processing events then lets
    // work that became due run before the caller looks.
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        Q_EMIT advanced();
        QApplication::processEvents();
    }

    // Makes the model's delay function. A call notes its own deadline and rechecks it at each
    // advance: a 300 ms sleep begun at 400 is due at 700, so at 699 it waits again and at 700 it
    // returns. The captured pointer lives in the returned function and not in the coroutine's
    // frame, so that function must outlive the sleeps it started.
    EditGhosttyConfigViewModel::Sleep sleep()
    {
        QPointer<TestClock> clock(this);
        return [clock](std::chrono::milliseconds duration, CancellationToken token) -> QCoro::Task<void> {
            const auto deadline = clock->now + duration;
            // The guarded pointer ends the loop once the clock is gone, so `now` is not read from
            // a deleted object.
            while (clock && clock->now < deadline) {
                token.throwIfCancelled();
                co_await qCoro(clock.data(), &TestClock::advanced);
            }
            // Checked again after the loop, so a sleep that was cancelled and reached its deadline
            // in the same step throws instead of returning as if it had run out.
            token.throwIfCancelled();
        };
    }

Q_SIGNALS:
    void advanced();
};

// The file is closed, and so flushed, when the function returns; the caller can read it at once.
// It lasts as long as `dir` does.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Returns a model whose stored text has been loaded; the caller owns it. Without a clock the model
// gets an empty Sleep, so no test time governs its delay.
EditGhosttyConfigViewModel* loadedModel(Scheme scheme, TestClock* clock = nullptr)
{
    auto* model = new EditGhosttyConfigViewModel(scheme, clock ? clock->sleep() : EditGhosttyConfigViewModel::Sleep());
    await(model->loadContent());
    return model;
}

} // namespace

TEST(EditGhosttyConfigViewModel, TypingIsStoredOncePausedAfterTheLastChange)
{
    TestClock clock;
    PreferenceWrites writes;
    std::unique_ptr<EditGhosttyConfigViewModel> model(loadedModel(Scheme::light, &clock));
    EXPECT_FALSE(model->isLoading());
    const QString typed = QStringLiteral("a = b");
    // The five characters are set at 0, 100, 200, 300 and 400 ms. The steps are shorter than the
    // 300 ms pause, so each change arrives while the previous one is still waiting to be stored.
    for (int i = 1; i <= typed.size(); ++i) {
        model->setContent(typed.left(i));
        clock.advance(100ms);
    }
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(writes.names.isEmpty());
    // The clock stood at 500, already 100 ms after the last change. This brings it to 699, one
    // millisecond short of the pause, and the next step to 700 completes it.
    clock.advance(199ms);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(writes.names.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return writes.count(QStringLiteral("tailscaleSSHGhosttyLightConfig")) == 1; }));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyLightConfig.get(), typed);
    // A further second shows that the superseded changes do not come through later as extra
    // writes.
    clock.advance(1000ms);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(writes.names, QStringList { QStringLiteral("tailscaleSSHGhosttyLightConfig") });
}

TEST(EditGhosttyConfigViewModel, APendingStoreOutlivesThePage)
{
    TestClock clock;
    EditGhosttyConfigViewModel* model = loadedModel(Scheme::dark, &clock);
    model->setContent(QStringLiteral("background = #000000"));
    // Deleted before the clock moves, so the store that follows cannot depend on the model still
    // being there.
    delete model;
    clock.advance(300ms);
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHGhosttyDarkConfig.get() == QStringLiteral("background = #000000"); }));
    // The text went to the dark key alone; the scheme given at construction decides where it is
    // stored.
    EXPECT_TRUE(SharedPreferences::tailscaleSSHGhosttyLightConfig.get().isEmpty());
}

TEST(EditGhosttyConfigViewModel, ImportsReplaceTheTextOrChangeNothing)
{
    QTemporaryDir dir;
    SharedPreferences::tailscaleSSHGhosttyLightConfig.set(QStringLiteral("font-size = 12\n"));
    TestClock clock;
    std::unique_ptr<EditGhosttyConfigViewModel> model(loadedModel(Scheme::light, &clock));
    // Created after the preference was seeded, so the seeding is not counted.
    PreferenceWrites writes;
    struct Case {
        const char* what;
        QByteArray bytes;
        QString alert; // empty: taken
        QString content;
        bool stored;
    };
    // The cases share one model and build on each other, so their order matters. Identical text is
    // accepted but causes no store, and refused files must leave the first text in place. The
    // limit is inclusive: 262144 bytes pass and 262145 are refused. The empty file comes last,
    // where it differs from the content before it and so has to be stored.
    const QList<Case> cases {
        { "the same text", "font-size = 12\n", QString(), QStringLiteral("font-size = 12\n"), false },
        { "not UTF-8", QByteArray("background = \xff\xfe"), QStringLiteral("File is not valid UTF-8 text"), QStringLiteral("font-size = 12\n"), false },
        { "too large", QByteArray(256 * 1024 + 1, 'a'), QStringLiteral("File is too large"), QStringLiteral("font-size = 12\n"), false },
        { "at the limit", QByteArray(256 * 1024, '#'), QString(), QString(256 * 1024, QLatin1Char('#')), true },
        { "empty", QByteArray(), QString(), QString(), true },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Records and alert of the previous case are dropped, or they would be taken for this
        // one's.
        writes.names.clear();
        model->setAlert(std::nullopt);
        await(model->importFile(writeFile(dir, QStringLiteral("import-%1.conf").arg(index++), c.bytes)));
        EXPECT_EQ(model->content(), c.content);
        if (c.alert.isEmpty()) {
            EXPECT_FALSE(model->hasAlert());
        } else {
            ASSERT_TRUE(model->hasAlert());
            EXPECT_EQ(model->alert()->title, QStringLiteral("Failed to import ghostty configuration"));
            EXPECT_EQ(model->alert()->message, c.alert);
        }
        // Completes the pause, so a store the import scheduled becomes due now. For the refused
        // files this is what gives the check for no writes its meaning.
        clock.advance(300ms);
        if (c.stored) {
            ASSERT_TRUE(waitUntil([&] { return writes.count(QStringLiteral("tailscaleSSHGhosttyLightConfig")) == 1; }));
            EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyLightConfig.get(), c.content);
        } else {
            ASSERT_TRUE(waitUntilIdle());
            EXPECT_TRUE(writes.names.isEmpty());
        }
    }
}

TEST(EditGhosttyConfigViewModel, UnreadableFileIsMissingAccess)
{
    // Root ignores the permission bits, so the file could not be made unreadable for it.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("locked.conf"), "a = b");
    // An empty set takes away the owner's read permission too.
    QFile::setPermissions(path, QFileDevice::Permissions());
    std::unique_ptr<EditGhosttyConfigViewModel> model(loadedModel(Scheme::light));
    await(model->importFile(path));
    ASSERT_TRUE(model->hasAlert());
    EXPECT_EQ(model->alert()->message, QStringLiteral("Missing access to selected file"));
    EXPECT_TRUE(model->content().isEmpty());
}

TEST(EditGhosttyConfigViewModel, Drops)
{
    QTemporaryDir dir;
    std::unique_ptr<EditGhosttyConfigViewModel> model(loadedModel(Scheme::dark));
    QMimeData nothing;
    // False means the drop held nothing usable; the drops below return true even when they end in
    // an alert.
    EXPECT_FALSE(model->handleDrop(nothing));

    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(writeFile(dir, QStringLiteral("first.conf"), "first = 1")),
        QUrl::fromLocalFile(writeFile(dir, QStringLiteral("second.conf"), "second = 2")),
        QUrl::fromLocalFile(writeFile(dir, QStringLiteral("third.conf"), "third = 3")) });
    EXPECT_TRUE(model->handleDrop(files));
    // The file is read after handleDrop has returned, hence the wait. Content from the second or
    // third file would not match.
    ASSERT_TRUE(waitUntil([&] { return model->content() == QStringLiteral("first = 1"); }));

    QMimeData remote;
    // A non-local address counts as a drop that was taken but could not be read: the alert appears
    // and the text stays as it was.
    remote.setUrls({ QUrl(QStringLiteral("https://example.invalid/x.conf")) });
    EXPECT_TRUE(model->handleDrop(remote));
    ASSERT_TRUE(model->hasAlert());
    EXPECT_EQ(model->alert()->message, QStringLiteral("Failed to read dropped file"));
    EXPECT_EQ(model->content(), QStringLiteral("first = 1"));
    model->setAlert(std::nullopt);

    QMimeData data;
    data.setData(QStringLiteral("application/octet-stream"), "cursor-color = #ff0000");
    // Raw bytes need no file access, and the new content is there as soon as the call returns.
    EXPECT_TRUE(model->handleDrop(data));
    EXPECT_EQ(model->content(), QStringLiteral("cursor-color = #ff0000"));

    QMimeData large;
    // 300 * 1024 is 307200 bytes, above the 262144 that an import may have, so the limit holds for
    // dropped data as well.
    large.setData(QStringLiteral("application/octet-stream"), QByteArray(300 * 1024, 'x'));
    EXPECT_TRUE(model->handleDrop(large));
    ASSERT_TRUE(model->hasAlert());
    EXPECT_EQ(model->alert()->message, QStringLiteral("File is too large"));
    EXPECT_EQ(model->content(), QStringLiteral("cursor-color = #ff0000"));
}

TEST(EditGhosttyConfigViewModel, ADropWhileLoadingIsNotHiddenByTheStoredText)
{
    SharedPreferences::tailscaleSSHGhosttyDarkConfig.set(QStringLiteral("stored = 1"));
    EditGhosttyConfigViewModel model(Scheme::dark);
    // Started but not yet awaited, so the drop lands before the load's result is taken. Awaiting
    // it first would test an ordinary drop on a loaded page.
    auto loading = model.loadContent();
    QMimeData data;
    data.setData(QStringLiteral("text/plain"), "dropped = 2");
    EXPECT_TRUE(model.handleDrop(data));
    await(std::move(loading));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.content(), QStringLiteral("dropped = 2"));
    // The dropped text must also replace the stored one. No test clock is involved here, so the
    // wait runs in real time.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHGhosttyDarkConfig.get() == QStringLiteral("dropped = 2"); }));
}

TEST(EditGhosttyConfigView, PlainEditorOrTheInstalledOne)
{
    SharedPreferences::tailscaleSSHGhosttyLightConfig.set(QStringLiteral("background = #ffffff"));
    EXPECT_FALSE(GhosttyConfigEditorKey::read(nullptr));
    {
        NavigationStackCompat stack(new QWidget);
        auto* page = new EditGhosttyConfigView(Scheme::light);
        stack.push(page);
        stack.show();
        // The page has no editor until its content is loaded, so the pointer is awaited before
        // anything is looked up.
        ASSERT_TRUE(waitUntil([&] { return page->editor() != nullptr; }));
        auto* plain = page->findChild<QPlainTextEdit*>(QStringLiteral("kelvra.terminal.editConfig.plainEditor"));
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->toPlainText(), QStringLiteral("background = #ffffff"));
        EXPECT_TRUE(test::isMonospaced(plain->font()));
        // Typing goes in at the cursor, so it is moved to the end for the "0" to follow "#ffffff".
        // The model's content then shows that edits in the widget reach it.
        plain->moveCursor(QTextCursor::End);
        QTest::keyClicks(plain, QStringLiteral("0"));
        EXPECT_EQ(page->model()->content(), QStringLiteral("background = #ffffff0"));
    }
    QWidget window;
    // Installed on the window before the page is pushed, so the page finds the factory when it
    // builds its editor. The label has a name of its own, by which the test tells it from the
    // plain editor.
    GhosttyConfigEditorKey::install(&window, [](KelvraBinding<QString> text) -> QWidget* {
        auto* label = new QLabel(text.value());
        label->setObjectName(QStringLiteral("installed"));
        return label;
    });
    auto* stack = new NavigationStackCompat(new QWidget, &window);
    auto* page = new EditGhosttyConfigView(Scheme::light);
    stack->push(page);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->editor() != nullptr; }));
    EXPECT_EQ(page->editor()->objectName(), QStringLiteral("installed"));
    // The page itself had nothing installed on it; the factory is found through the window it sits
    // in.
    EXPECT_TRUE(GhosttyConfigEditorKey::read(page));
}

TEST(EditGhosttyConfigView, Pictures)
{
    SharedPreferences::tailscaleSSHGhosttyDarkConfig.set(QStringLiteral("# my colours\nbackground = #1e1e2e\nforeground = #cdd6f4\npalette = 1=#f38ba8\n"));
    for (const QString& language : LanguageScope::renderLanguages()) {
        // In force before the widgets are built, so their texts are made in this language.
        LanguageScope scope(language);
        NavigationStackCompat stack(new QWidget);
        auto* page = new EditGhosttyConfigView(Scheme::dark);
        stack.push(page);
        stack.resize(560, 420);
        stack.show();
        ASSERT_TRUE(waitUntil([&] { return page->editor() != nullptr; }));
        saveSshPicture(&stack, QStringLiteral("custom-configuration-%1").arg(language));
        QMimeData bad;
        // The byte 0xff does not occur in valid UTF-8, so this one-byte drop is enough to raise
        // the alert.
        bad.setData(QStringLiteral("application/octet-stream"), QByteArray("\xff"));
        page->model()->handleDrop(bad);
        QMessageBox* box = nullptr;
        // The box appears some time after the drop, and it has to be visible before it is
        // pictured.
        ASSERT_TRUE(waitUntil([&] {
            box = stack.findChild<QMessageBox*>();
            return box && box->isVisible();
        }));
        saveSshPicture(box, QStringLiteral("custom-configuration-alert-%1").arg(language));
        // Closes the alert before the stack is destroyed and the next language begins.
        box->accept();
        QApplication::processEvents();
    }
}

#include "EditGhosttyConfigTest.moc"
