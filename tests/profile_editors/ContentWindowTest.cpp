// The profile-content editor window: loading, Save and Ctrl+S, the unsaved-changes question
// on close and Escape with each of its answers (and a failing save), read-only windows, a
// window without a context, and its sizes in the editor window group; files checked on disk.

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentView.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"
#include "MacLibrary/Editors/CodeEditTextView.h"
#include "MacLibrary/Editors/EditProfileContentWindow.h"
#include "MacLibrary/Editors/ProfileEditorWrapperView.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Opens the content editor through its window group on a freshly stored profile and drives it as a
// user would, with keys, shortcuts and the buttons of the question. A test first waits for
// loading, because the text field exists only afterwards, then types and closes or saves. The
// outcome is read in two places: the profile's file on disk, and the window pointer, which turns
// null once the window is deleted. Closing an unchanged or read-only window goes through at once,
// while a changed one refuses and asks first.
struct Window {
    Profile profile;
    // The group makes the window from the context and supplies the default size, so the size
    // checks cover the group as well as the window.
    KelvraWindowGroup<EditProfileContentContext> group { EditProfileContentWindow::groupName, EditProfileContentWindow::defaultContentSize,
        [](const EditProfileContentContext& context) -> QWidget* {
            return new EditProfileContentWindow(context, ProfileEditorWrapperView::factory());
        } };
    // A guarded pointer, since the window is deleted when it closes. A plain pointer would dangle
    // in the tests that wait for just that.
    QPointer<EditProfileContentWindow> window;

    // The profile is stored before the body runs, so its id exists by the time the window is
    // opened with it.
    explicit Window(bool readOnly = false, const QString& content = validConfiguration)
        : profile(storeLocalProfile(QStringLiteral("Work"), content))
    {
        window = qobject_cast<EditProfileContentWindow*>(group.open({ *profile.id, readOnly }));
    }
    // An ASSERT that fails in here leaves only this helper, not the test that called it.
    void waitLoaded() const
    {
        // Shortcuts of a window (Ctrl+S, Escape) answer while it is the active one.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(waitUntil([&] { return window->contentView()->editor() != nullptr; }));
    }
    CodeEditTextView* text() const { return window->findChild<CodeEditTextView*>(); }
    QAction* primary() const { return window->contentView()->primaryAction(); }
    // The caret is moved to the end first, so the stored file can be compared with the old content
    // plus the typed keys.
    void type(const QString& keys) const
    {
        text()->moveCursor(QTextCursor::End);
        QTest::keyClicks(text(), keys);
    }
    // The question does not block the test. The helper waits until it exists and then clicks the
    // button found by object name, which holds in any language.
    void answer(const char* button) const
    {
        ASSERT_TRUE(waitUntil([&] { return window && window->discardAlert() != nullptr; }));
        window->discardAlert()->findChild<QPushButton*>(QLatin1String(button))->click();
    }
};

TEST(ContentWindowTest, LoadsThenSavesWithCtrlSAndStaysOpen)
{
    Window w;
    ASSERT_NE(w.window, nullptr);
    EXPECT_EQ(w.window->size(), EditProfileContentWindow::defaultContentSize);
    EXPECT_EQ(w.window->minimumSize(), EditProfileContentWindow::minimumContentSize);
    w.waitLoaded();
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Edit Content"));
    EXPECT_EQ(w.text()->toPlainText(), validConfiguration);
    EXPECT_FALSE(w.primary()->isEnabled());
    w.type(QStringLiteral(" "));
    EXPECT_TRUE(w.primary()->isEnabled());
    QTest::keySequence(w.text(), QKeySequence::Save);
    // The flag falls only after the save is done, so the file can be read right after this wait.
    ASSERT_TRUE(waitUntil([&] { return !w.window->viewModel()->isChanged(); }));
    EXPECT_EQ(w.profile.read(), validConfiguration + QLatin1Char(' '));
    EXPECT_TRUE(w.window->isVisible());
}

TEST(ContentWindowTest, ClosingWithChangesAsksAndEachAnswerDoesItsPart)
{
    const QString stored = validConfiguration;
    {
        Window w;
        w.waitLoaded();
        w.type(QStringLiteral("x"));
        // close() returns false because the question has only been put, not answered. Cancel must
        // leave both the window and the unsaved change in place.
        EXPECT_FALSE(w.window->close()) << "the close is refused";
        w.answer("unsavedChanges.cancel");
        // Idling lets a close that was wrongly queued by the answer happen before the window is
        // looked at.
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(w.window);
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_TRUE(w.window->viewModel()->isChanged());
    }
    {
        Window w;
        w.waitLoaded();
        w.type(QStringLiteral("x"));
        // Escape has to lead to the same question as close(); with Discard the typed x must not
        // reach the file.
        QTest::keyClick(w.text(), Qt::Key_Escape);
        w.answer("unsavedChanges.discard");
        ASSERT_TRUE(waitUntil([&] { return !w.window; }));
        EXPECT_EQ(w.profile.read(), stored);
    }
    {
        Window w;
        w.waitLoaded();
        w.type(QStringLiteral("y"));
        w.window->close();
        w.answer("unsavedChanges.save");
        // Here the window goes only after a successful save, so once the pointer is null the file
        // already ends in y.
        ASSERT_TRUE(waitUntil([&] { return !w.window; }));
        EXPECT_EQ(w.profile.read(), stored + QLatin1Char('y'));
    }
    {
        Window w;
        w.waitLoaded();
        w.type(QStringLiteral("z"));
        // The content file can no longer be replaced: the save fails.
        QFile::remove(w.profile.contentPath());
        // A directory with something in it now stands at the content path, and a file cannot take
        // its place.
        QDir().mkpath(w.profile.contentPath() + QStringLiteral("/blocker"));
        w.window->close();
        w.answer("unsavedChanges.save");
        ASSERT_TRUE(waitUntil([&] { return w.window->contentView()->alertPresenter()->box() != nullptr; }));
        // A failed save must not close the window, or the typed text would be lost with it.
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_EQ(w.window->contentView()->alertPresenter()->box()->text(), QStringLiteral("Failed to save profile content"));
    }
}

TEST(ContentWindowTest, AnUnchangedWindowClosesAtOnce)
{
    Window w;
    w.waitLoaded();
    QTest::keyClick(w.text(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !w.window; }));
}

TEST(ContentWindowTest, ReadOnlyCopiesTheTextAndClosesWithoutAsking)
{
    // The uneven spaces and the final line break are deliberate: a copy that was reformatted or
    // trimmed would not be equal.
    const QString content = QStringLiteral("{ \"log\": {\"level\": \"info\"} }\n");
    Window w(true, content);
    w.waitLoaded();
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("View Content"));
    EXPECT_TRUE(w.text()->isReadOnly());
    EXPECT_EQ(w.window->findChild<EditorToolbarView*>(), nullptr);
    w.primary()->trigger();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), content);
    // Plain text is the one format offered, so a paste elsewhere carries no fonts or colours from
    // the editor.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList { QStringLiteral("text/plain") });
    EXPECT_TRUE(w.window->close());
}

TEST(ContentWindowTest, NoContextClosesAndAnUnknownProfileSaysSo)
{
    QPointer<EditProfileContentWindow> lost = new EditProfileContentWindow(std::nullopt);
    // Without this attribute a closed window would merely be hidden and the pointer would never
    // turn null.
    lost->setAttribute(Qt::WA_DeleteOnClose);
    lost->show();
    ASSERT_TRUE(waitUntil([&] { return !lost; }));

    KelvraWindowGroup<EditProfileContentContext> group(EditProfileContentWindow::groupName, EditProfileContentWindow::defaultContentSize,
        [](const EditProfileContentContext& context) -> QWidget* { return new EditProfileContentWindow(context); });
    // No profile is stored under this id, so loading fails and the alert carries the reason. The
    // window itself stays open, which the second open() relies on.
    auto* window = qobject_cast<EditProfileContentWindow*>(group.open({ 31337, false }));
    ASSERT_TRUE(waitUntil([&] { return window->contentView()->alertPresenter()->box() != nullptr; }));
    EXPECT_EQ(window->contentView()->alertPresenter()->box()->informativeText(), QStringLiteral("Profile missing"));
    // The same value brings the same window forward.
    EXPECT_EQ(group.open({ 31337, false }), window);
}

// Takes pictures in several languages. The language is set back to English afterwards because
// other tests compare English titles.
class ContentWindowPicturesTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { useSystemLanguage(QStringLiteral("en")); }
};

TEST_P(ContentWindowPicturesTest, WindowWithBannerAndQuestion)
{
    const QString language = QLatin1String(GetParam());
    useSystemLanguage(language);
    Window w(false, QStringLiteral("{\n  \"outbounds\": [\n    {\"type\": \"warp\"}\n  ]\n}"));
    w.waitLoaded();
    w.window->viewModel()->validation()->setConfigurationError(QStringLiteral("outbounds[0].type: unknown outbound type \"warp\""));
    w.type(QStringLiteral(" "));
    // Typing the space clears the message, so it is set a second time for the picture. The space
    // is needed all the same: without a change the close would not ask.
    w.window->viewModel()->validation()->setConfigurationError(QStringLiteral("outbounds[0].type: unknown outbound type \"warp\""));
    savePicture(*w.window, QStringLiteral("window-editor-banner"), language);
    w.window->close();
    ASSERT_TRUE(waitUntil([&] { return w.window->discardAlert() != nullptr; }));
    // The question is brought to the size its translated text needs before the picture is taken.
    w.window->discardAlert()->adjustSize();
    savePicture(*w.window->discardAlert(), QStringLiteral("window-unsaved-changes"), language);
    w.answer("unsavedChanges.discard");
}

// The same steps run once per language; Arabic also shows the layout from right to left.
INSTANTIATE_TEST_SUITE_P(Languages, ContentWindowPicturesTest, ::testing::Values("en", "ar", "ja"));

} // namespace
} // namespace kelvra::test
