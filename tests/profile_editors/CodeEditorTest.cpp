// The code editor bound to a text, its undo controller, and the two wrappers: the profile
// editor with its pause-then-check and Format, and the terminal configuration editor.

#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"
#include "MacLibrary/Editors/CodeEditEditorController.h"
#include "MacLibrary/Editors/CodeEditTextView.h"
#include "MacLibrary/Editors/GhosttyConfigEditorWrapperView.h"
#include "MacLibrary/Editors/ProfileEditorWrapperView.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// An owner's text with change notification, as a screen's model holds it.
class Owner : public QObject {
    Q_OBJECT
public:
    QString text;
    // The binding is three closures over this object: read the text now, write it and notify, and
    // subscribe for as long as the given context lives. They capture this, so the owner has to
    // outlive whatever holds the binding.
    KelvraBinding<QString> binding()
    {
        return KelvraBinding<QString>([this] { return text; },
            [this](const QString& value) {
                text = value;
                Q_EMIT changed();
            },
            [this](QObject* context, std::function<void()> onChange) { return connect(this, &Owner::changed, context, std::move(onChange)); });
    }
    // Stands for a change from outside the editor. It notifies even when the value is the same,
    // which lets a test check that the editor ignores an equal text.
    void set(const QString& value)
    {
        text = value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

TEST(CodeEditTextViewTest, BindingBothWaysWithoutMovingTheCaret)
{
    Owner owner;
    owner.text = QStringLiteral("{\"a\": 1}");
    CodeEditTextView view(owner.binding(), true, CodeLanguage::json);
    view.show();
    EXPECT_EQ(view.toPlainText(), owner.text);
    EXPECT_EQ(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(view.document()->documentMargin(), 6);

    QTextCursor cursor = view.textCursor();
    cursor.setPosition(1);
    view.setTextCursor(cursor);
    // With the caret at 1, just after the brace, three typed characters move it to 4. Smart quotes
    // or a joined dash would change the text or its length, and both are compared.
    QTest::keyClicks(&view, QStringLiteral("\"--"));
    EXPECT_EQ(owner.text, QStringLiteral("{\"--\"a\": 1}")) << "quotes and dashes stay as typed";
    EXPECT_EQ(view.textCursor().position(), 4);
    // The signal is sent although nothing differs. Setting the whole text again would throw the
    // caret back from 4, so the view has to compare before it replaces.
    owner.set(owner.text);
    EXPECT_EQ(view.textCursor().position(), 4) << "an equal value changes nothing";
    owner.set(QStringLiteral("{}"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("{}"));

    view.setEditable(false);
    // The keys are sent to a view that no longer accepts edits, and the owner is checked because a
    // write through the binding would show there.
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(owner.text, QStringLiteral("{}"));
    CodeEditTextView toml(owner.binding(), true, CodeLanguage::toml);
    EXPECT_EQ(toml.font(), view.font());
}

TEST(CodeEditEditorControllerTest, UndoFlagsFollowTheDocumentAndInsertReplacesTheSelection)
{
    // No view is attached to this controller, so the three calls have nothing to act on. They must
    // do nothing and leave both flags false.
    CodeEditEditorController lonely;
    lonely.undo();
    lonely.redo();
    lonely.insertSymbol(QStringLiteral("{"));
    EXPECT_FALSE(lonely.canUndo());
    EXPECT_FALSE(lonely.canRedo());

    Owner owner;
    owner.text = QStringLiteral("[true]");
    CodeEditEditorController controller;
    CodeEditTextView view(owner.binding(), true, CodeLanguage::json, &controller);
    view.show();
    EXPECT_FALSE(controller.canUndo());
    EXPECT_FALSE(controller.canRedo());
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(1);
    // Moving to 5 while keeping the anchor at 1 selects "true" in "[true]". The inserted brace
    // takes its place and gives "[{]", not "[{true]".
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    controller.insertSymbol(QStringLiteral("{"));
    EXPECT_EQ(owner.text, QStringLiteral("[{]"));
    // The flag is waited for, not read at once, because it may follow the edit with a delay. The
    // text itself reached the owner directly.
    ASSERT_TRUE(waitUntil([&] { return controller.canUndo(); }));
    controller.undo();
    // One undo brings back the whole word, so replacing the selection counts as a single step and
    // not as a removal followed by an insertion.
    EXPECT_EQ(owner.text, QStringLiteral("[true]"));
    EXPECT_TRUE(controller.canRedo());
    controller.redo();
    EXPECT_EQ(owner.text, QStringLiteral("[{]"));
}

// The profile editor with its own text, a short pause and a checker that records its calls. The
// owner is declared before the view, so the view is destroyed first and its binding does not point
// at a dead object.
struct Wrapper {
    Owner owner;
    std::unique_ptr<ProfileEditorWrapperView> view;
    QAtomicInt checks;
    QThread* checkThread = nullptr;

    explicit Wrapper(bool editable = true, QString text = QString())
    {
        owner.text = std::move(text);
        view = std::make_unique<ProfileEditorWrapperView>(ProfileEditorRequest { owner.binding(), editable, nullptr });
        view->validation()->setDelay(60ms);
        // The count goes up and the thread is noted before the real engine is asked, so even a
        // text the engine rejects leaves a trace. The checker runs away from the main thread, so
        // tests read these fields only once a check has finished or when none has begun.
        view->validation()->setChecker([this](const QString& text) {
            checks.ref();
            checkThread = QThread::currentThread();
            return ConfigurationValidation::engineChecker()(text);
        });
        view->resize(640, 400);
        view->show();
    }
    std::optional<QString> banner() const { return view->validation()->configurationError(); }
};

TEST(ProfileEditorWrapperTest, OneCheckAfterTheTypingStopsAndTheMessageUntilTheNextKey)
{
    Wrapper wrapper;
    // The pause cannot end while the keys come, whatever the machine's load.
    wrapper.view->validation()->setDelay(std::chrono::hours(1));
    // With a pause of one hour, ten keys leave one pause pending and no check made. Idling after
    // each key would bring out a check that was started by the key itself.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClicks(wrapper.view->textView(), QStringLiteral("{"));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(wrapper.view->validation()->isPending());
    }
    EXPECT_EQ(wrapper.checks.loadRelaxed(), 0);
    // The spy is set up before the pause is shortened, so the signal of the single check cannot be
    // missed.
    QSignalSpy checked(wrapper.view->validation(), &ConfigurationValidation::checked);
    // The new delay has to reach the pause that is already running. If it applied only to later
    // changes, the wait of five seconds would end long before the hour.
    wrapper.view->validation()->setDelay(1ms);
    ASSERT_TRUE(checked.wait(5000));
    // Nothing waits to check again.
    EXPECT_FALSE(wrapper.view->validation()->isPending());
    // Idling once more gives a wrongly queued second check the chance to run before the count is
    // compared with 1.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(wrapper.checks.loadRelaxed(), 1);
    EXPECT_NE(wrapper.checkThread, QThread::currentThread());
    ASSERT_TRUE(wrapper.banner().has_value());
    EXPECT_FALSE(wrapper.view->toolbar()->banner()->isHidden());
    // The message is about the text before this key, so it goes at once, without waiting for a new
    // check.
    QTest::keyClick(wrapper.view->textView(), Qt::Key_Backspace);
    EXPECT_FALSE(wrapper.banner().has_value());
    EXPECT_TRUE(wrapper.view->toolbar()->banner()->isHidden());

    // Cleared whole: no check, however long one waits.
    wrapper.view->textView()->selectAll();
    // Emptying the text is a change too and starts a pause. The count stays at 1, the check made
    // earlier in this test.
    QTest::keyClick(wrapper.view->textView(), Qt::Key_Delete);
    // The pause ends without a check.
    ASSERT_TRUE(waitUntil([&] { return !wrapper.view->validation()->isPending(); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(wrapper.checks.loadRelaxed(), 1);
    EXPECT_FALSE(wrapper.banner().has_value());
}

TEST(ProfileEditorWrapperTest, FormatCases)
{
    {
        // Each block builds a wrapper of its own, so no banner, pending pause or undo step passes
        // from one case to the next.
        Wrapper empty;
        empty.view->toolbar()->formatButton()->click();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(empty.owner.text.isEmpty());
        EXPECT_FALSE(empty.banner().has_value());
    }
    {
        Wrapper compact(true, QStringLiteral(R"({"outbounds":[]})"));
        compact.view->toolbar()->formatButton()->click();
        // Formatting finishes later than the click. The compact text has no line break, so the
        // first one to appear in the owner's text shows that the result has arrived.
        ASSERT_TRUE(waitUntil([&] { return compact.owner.text.contains(QLatin1Char('\n')); }));
        EXPECT_EQ(compact.view->textView()->toPlainText(), compact.owner.text);
        QSignalSpy checked(compact.view->validation(), &ConfigurationValidation::checked);
        ASSERT_TRUE(checked.wait(5000)) << "a formatting is a change: it is checked";
        // The formatting is one edit: Undo brings the text before it back.
        compact.view->textView()->undo();
        EXPECT_EQ(compact.view->textView()->toPlainText(), QStringLiteral(R"({"outbounds":[]})"));
        EXPECT_EQ(compact.owner.text, QStringLiteral(R"({"outbounds":[]})"));
    }
    {
        Wrapper formatted(true, QStringLiteral("{\n  \"outbounds\": []\n}"));
        // The message is put there by hand as a marker. An edit would clear it, so finding it
        // afterwards also shows that formatting an already formatted text did not touch the
        // document.
        formatted.view->validation()->setConfigurationError(QStringLiteral("shown"));
        formatted.view->toolbar()->formatButton()->click();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(formatted.banner(), QStringLiteral("shown"));
    }
    {
        Wrapper broken(true, QStringLiteral("{oops"));
        broken.view->toolbar()->formatButton()->click();
        // A text that cannot be parsed yields a message and no replacement. The owner's text is
        // compared to make sure that nothing was half rewritten.
        ASSERT_TRUE(waitUntil([&] { return broken.banner().has_value(); }));
        EXPECT_EQ(broken.owner.text, QStringLiteral("{oops"));
    }
}

TEST(ProfileEditorWrapperTest, ReadOnlyHasNoToolbarAndTheTerminalEditorIsAlwaysEditable)
{
    Wrapper readOnly(false, QStringLiteral("{}"));
    EXPECT_EQ(readOnly.view->toolbar(), nullptr);
    EXPECT_TRUE(readOnly.view->textView()->isReadOnly());
    QTest::keyClicks(readOnly.view->textView(), QStringLiteral("x"));
    // A read-only editor may have no validation object at all, hence the test for null before
    // asking whether a check is pending.
    EXPECT_FALSE(readOnly.view->validation() && readOnly.view->validation()->isPending());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readOnly.owner.text, QStringLiteral("{}"));
    EXPECT_EQ(readOnly.checks.loadRelaxed(), 0);

    Owner terminal;
    terminal.text = QStringLiteral("font-size = 13");
    GhosttyConfigEditorWrapperView editor(terminal.binding());
    EXPECT_FALSE(editor.textView()->isReadOnly());
    EXPECT_EQ(editor.textView()->language(), CodeLanguage::toml);
    EXPECT_EQ(editor.findChild<EditorToolbarView*>(), nullptr);
    // The caret goes to the end first, so that the typed 0 follows 13 and makes 130.
    editor.textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.textView(), QStringLiteral("0"));
    EXPECT_EQ(terminal.text, QStringLiteral("font-size = 130"));
}

} // namespace
} // namespace kelvra::test

#include "CodeEditorTest.moc"
