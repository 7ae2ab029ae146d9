// The content view model and view: loading (and its two failures), the change flag, saving
// (and a failing save), reset, the fallback editor, Copy as plain text; files checked on disk.

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentView.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"
#include "Library/core/AtomicFile.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Follows a profile's content from the file to the view model and the view and back to the file.
// Loading comes first and fills in the text; a change is then made in two steps, the new text and
// the change flag, and saving writes the text and drops the flag. When a step fails, the model
// holds an alert and keeps its state, so the user can try again. The view adds the editor once
// loading is done and ties its main action to the flag, or to copying when read-only.
TEST(EditProfileContentViewModelTest, LoadFailuresLeaveTheAlertAndAnEmptyText)
{
    struct Case {
        const char* name;
        // No id stands for a window restored without its context, which has a message of its own,
        // unlike an id with no profile behind it.
        std::optional<qint64> id;
        QString description;
    };
    const Case cases[] = {
        { "no context", std::nullopt, QStringLiteral("Context destroyed") },
        { "unknown id", 4242, QStringLiteral("Profile missing") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProfileContentViewModel model(c.id);
        // A new model counts as loading before loadContent() is called, so a view can show
        // progress from the start.
        EXPECT_TRUE(model.isLoading());
        await(model.loadContent());
        EXPECT_FALSE(model.isLoading());
        ASSERT_TRUE(model.alert().has_value());
        EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to load profile content"));
        EXPECT_EQ(model.alert()->message, c.description);
        EXPECT_TRUE(model.profileContent().isEmpty());
        EXPECT_FALSE(model.isChanged());
        // Nothing was loaded: a save after typing does nothing and says nothing.
        model.setAlert(std::nullopt);
        model.setProfileContent(QStringLiteral("{}"));
        model.markAsChanged();
        await(model.saveContent());
        EXPECT_FALSE(model.alert().has_value());
        // The flag stays up because nothing was written; dropping it would claim that the typed
        // text was stored.
        EXPECT_TRUE(model.isChanged());
    }
}

TEST(EditProfileContentViewModelTest, LoadEditSaveAndAFailingSave)
{
    // Stored before the model is made, since the model is given only the id and reads the rest
    // itself.
    const Profile profile = storeLocalProfile(QStringLiteral("Work"), validConfiguration);
    EditProfileContentViewModel model(profile.id);
    await(model.loadContent());
    EXPECT_EQ(model.profileContent(), validConfiguration);
    EXPECT_FALSE(model.isChanged());
    EXPECT_FALSE(model.alert().has_value());

    // Saving does not ask the engine: a text it rejects is stored all the same.
    model.setProfileContent(QStringLiteral("{not json"));
    model.markAsChanged();
    EXPECT_TRUE(model.isChanged());
    await(model.saveContent());
    EXPECT_FALSE(model.isChanged());
    // The file is read back through the profile and not through the model, so this proves a write
    // and not just a changed field.
    EXPECT_EQ(profile.read(), QStringLiteral("{not json"));
    // Only the owner of the file may read or write it, and that must still hold after the save has
    // replaced the file.
    EXPECT_EQ(posixMode(profile.contentPath()), 0600);

    // A content file that cannot be replaced: the alert, and the change stays to retry.
    QFile::remove(profile.contentPath());
    // A directory that is not empty now stands at the path, so the write has no way to succeed.
    QDir().mkpath(profile.contentPath() + QStringLiteral("/blocker"));
    model.setProfileContent(QStringLiteral("{}"));
    model.markAsChanged();
    await(model.saveContent());
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to save profile content"));
    EXPECT_TRUE(model.isChanged());
}

TEST(EditProfileContentViewModelTest, ResetDropsAWaitingCheckAndStartsLoadingAgain)
{
    const Profile profile = storeLocalProfile(QStringLiteral("Work"), validConfiguration);
    EditProfileContentViewModel model(profile.id);
    model.validation()->setDelay(50ms);
    int checks = 0;
    // Any check that ran would count up and leave "bad" as the message, so both traces are looked
    // at below.
    model.validation()->setChecker([&checks](const QString&) -> std::optional<QString> {
        ++checks;
        return QStringLiteral("bad");
    });
    await(model.loadContent());
    model.setProfileContent(QStringLiteral("{"));
    model.markAsChanged();
    // The reset comes before the event loop turns again, so the 50 ms pause cannot have ended in
    // between.
    model.reset();
    EXPECT_FALSE(model.validation()->isPending());
    // Idling gives a check that survived the reset its chance to run, so the count of 0 means
    // something.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.isChanged());
    // The profile is dropped along with the text, so the model has to load again before it can
    // save.
    EXPECT_FALSE(model.hasProfile());
    EXPECT_TRUE(model.profileContent().isEmpty());
    EXPECT_FALSE(model.configurationError().has_value());
}

TEST(EditProfileContentModelTest, FormattingMarksChangedOnlyWhenTheTextChanges)
{
    const Profile profile = storeLocalProfile(QStringLiteral("Work"), QStringLiteral(R"({"outbounds":[]})"));
    EditProfileContentViewModel model(profile.id);
    await(model.loadContent());
    // The stored text is on one line, so formatting alters it, and the altered text needs saving
    // like a typed one.
    await(model.formatConfiguration());
    EXPECT_TRUE(model.isChanged());
    EXPECT_EQ(model.profileContent(), QStringLiteral("{\n  \"outbounds\": []\n}"));
    await(model.saveContent());
    // The text is now already formatted. A second pass finds nothing to alter and must leave the
    // flag that the save has just dropped.
    await(model.formatConfiguration());
    EXPECT_FALSE(model.isChanged());
    model.setProfileContent(QStringLiteral("{oops"));
    await(model.formatConfiguration());
    // A text that cannot be parsed is left as it was, and the reason goes to the error message.
    EXPECT_EQ(model.profileContent(), QStringLiteral("{oops"));
    EXPECT_TRUE(model.configurationError().has_value());
}

TEST(EditProfileContentViewTest, ProgressThenTheEditorAndSaveFollowsTheChangeFlag)
{
    const Profile profile = storeLocalProfile(QStringLiteral("Work"), validConfiguration);
    EditProfileContentView view(EditProfileContentContext { *profile.id, false });
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Edit Content"));
    // Loading has not finished yet, so there is no editor that could take keys and have them
    // overwritten by the loaded text.
    EXPECT_EQ(view.editor(), nullptr);
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.editor() != nullptr; }));
    auto* editor = qobject_cast<QPlainTextEdit*>(view.editor());
    ASSERT_NE(editor, nullptr) << "the fallback editor without a factory";
    EXPECT_EQ(editor->toPlainText(), validConfiguration);
    EXPECT_FALSE(editor->isReadOnly());
    // Filling the editor with the loaded text must not count as a change, or Save would be enabled
    // before the first key.
    EXPECT_FALSE(view.primaryAction()->isEnabled());
    // One key has to pass from the editor to the model, raise the flag and enable the action.
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_TRUE(view.viewModel()->isChanged());
    EXPECT_TRUE(view.primaryAction()->isEnabled());
    view.primaryAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isChanged(); }));
    // The file is compared with what the editor shows, so the typed space must have made the whole
    // way to the disk.
    EXPECT_EQ(profile.read(), editor->toPlainText());
}

TEST(EditProfileContentViewTest, ReadOnlyCopiesExactlyThePlainText)
{
    // The tab, the odd bracket position and the last line break would be lost if the copy were
    // trimmed or formatted.
    const QString content = QStringLiteral("{\n  \"outbounds\": [] }\t\n");
    const Profile profile = storeLocalProfile(QStringLiteral("Remote one"), content);
    EditProfileContentView view(EditProfileContentContext { *profile.id, true });
    EXPECT_EQ(view.windowTitle(), QStringLiteral("View Content"));
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.editor() != nullptr; }));
    auto* editor = qobject_cast<QPlainTextEdit*>(view.editor());
    EXPECT_TRUE(editor->isReadOnly());
    // The main action is the same accessor in both modes, so its name is checked before it is
    // triggered, to be sure that it copies and does not save.
    ASSERT_EQ(view.primaryAction()->objectName(), QStringLiteral("editProfileContent.copy"));
    view.primaryAction()->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), content);
    // With plain text as the single format, no styled version of the editor's text goes along.
    EXPECT_EQ(data->formats(), QStringList { QStringLiteral("text/plain") });
}

TEST(EditProfileContentViewTest, AnUnknownProfileShowsTheAlert)
{
    // No profile with this id is stored here. The view must report that itself, without a window
    // around it.
    EditProfileContentView view(EditProfileContentContext { 999, false });
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.alertPresenter()->box() != nullptr; }));
    EXPECT_EQ(view.alertPresenter()->box()->informativeText(), QStringLiteral("Profile missing"));
}

} // namespace
} // namespace kelvra::test
