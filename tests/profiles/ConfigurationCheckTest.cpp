// The pause-then-check of a configuration text and its formatting, with a short pause and an
// engine that counts its calls and the thread it ran on; and the editor toolbar that shows
// the result.

#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAtomicInt>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Checks the pause-then-check logic without an editor, then the toolbar that shows its result. A
// change goes to schedule(), which clears the old message and starts the pause again; when the
// pause ends, the checker gets the text on another thread and the result comes back with the
// checked signal. Tests hold the pause open with a delay of an hour and end it by shortening the
// delay, so they do not depend on the speed of the machine. The checker here records its calls and
// then asks the real engine, so the messages are real ones.
struct CountingEngine {
    QAtomicInt calls;
    QThread* lastThread = nullptr;
    QStringList texts;
    QMutex mutex;

    // The returned function points back at this object, which therefore has to live as long as
    // checks can still run.
    ConfigurationValidation::Checker checker()
    {
        return [this](const QString& text) -> std::optional<QString> {
            // The lock is held through the engine's answer as well, so count, thread and text
            // belong to one call and two checks cannot overlap in here.
            QMutexLocker lock(&mutex);
            calls.ref();
            lastThread = QThread::currentThread();
            texts.append(text);
            return ConfigurationValidation::engineChecker()(text);
        };
    }
};

struct Fixture {
    ConfigurationValidation validation;
    CountingEngine engine;
    QString text;

    // The real checker and the long default pause are replaced before any text is scheduled.
    Fixture()
    {
        validation.setDelay(60ms);
        validation.setChecker(engine.checker());
    }
    // What is scheduled is a function that reads the text, not a copy, so the check can take the
    // text as it stands when the pause ends.
    void type(const QString& next)
    {
        text = next;
        validation.schedule([this] { return text; });
    }
};

TEST(ConfigurationValidationTest, TypingOnChecksOnceAfterTheLastChangeOffTheMainThread)
{
    // The other tests here shorten the pause, so this is where the default of two seconds is
    // pinned.
    EXPECT_EQ(ConfigurationValidation::defaultDelay, std::chrono::milliseconds(2000));
    Fixture fixture;
    // A pause that never ends while the keys come, whatever the machine's load; each key
    // starts it again.
    fixture.validation.setDelay(std::chrono::hours(1));
    QString typed;
    // Nine characters mean nine changes. They must lead to no call while the keys come and to a
    // single one afterwards, with all nine characters in it.
    for (QChar c : QStringLiteral("{\"a\":1234")) {
        typed.append(c);
        fixture.type(typed);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(fixture.engine.calls.loadRelaxed(), 0);
        EXPECT_TRUE(fixture.validation.isPending());
    }
    // The pause after the last key ends.
    QSignalSpy checked(&fixture.validation, &ConfigurationValidation::checked);
    // The running pause has to take up the new delay, otherwise the hour would outlast the wait
    // below.
    fixture.validation.setDelay(1ms);
    ASSERT_TRUE(checked.wait(5000));
    // Nothing waits to check again.
    EXPECT_FALSE(fixture.validation.isPending());
    // A second check that had been queued by mistake would run here and raise the count to 2.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(fixture.engine.calls.loadRelaxed(), 1);
    EXPECT_EQ(fixture.engine.texts, QStringList { typed });
    EXPECT_NE(fixture.engine.lastThread, QThread::currentThread());
    // Not JSON: the engine's message until the next change clears it at once.
    ASSERT_TRUE(fixture.validation.configurationError().has_value());
    EXPECT_FALSE(fixture.validation.configurationError()->isEmpty());
    // The added brace makes the text valid JSON, but that is not why the message goes: no event
    // loop turns between the two lines, so no new check can have answered.
    fixture.type(typed + QLatin1Char('}'));
    EXPECT_FALSE(fixture.validation.configurationError().has_value());
}

TEST(ConfigurationValidationTest, EmptyTextIsNeverCheckedAndDismissStaysUntilTheNextProblem)
{
    Fixture fixture;
    // An open brace alone makes the engine complain, which gives the empty text below a message to
    // clear.
    fixture.type(QStringLiteral("{"));
    QSignalSpy checked(&fixture.validation, &ConfigurationValidation::checked);
    ASSERT_TRUE(checked.wait(5000));
    ASSERT_TRUE(fixture.validation.hasConfigurationError());
    fixture.type(QString());
    // The pause ends without a check.
    ASSERT_TRUE(waitUntil([&] { return !fixture.validation.isPending(); }));
    ASSERT_TRUE(waitUntilIdle());
    // The one call is the check of the open brace; the empty text added none.
    EXPECT_EQ(fixture.engine.calls.loadRelaxed(), 1);
    EXPECT_FALSE(fixture.validation.hasConfigurationError());

    fixture.type(QStringLiteral("["));
    ASSERT_TRUE(checked.wait(5000));
    // Dismissing hides the message without a change of text. The valid text that follows is
    // checked again and must not bring it back.
    fixture.validation.dismissConfigurationError();
    EXPECT_FALSE(fixture.validation.hasConfigurationError());
    fixture.type(validConfiguration);
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_FALSE(fixture.validation.hasConfigurationError());
}

TEST(ConfigurationValidationTest, AResultForAnOlderTextIsDropped)
{
    Fixture fixture;
    // Two semaphores control the timing: one tells the test that the check has begun, the other
    // holds the check inside until the test lets it go.
    QSemaphore release;
    QSemaphore entered;
    fixture.validation.setChecker([&](const QString&) -> std::optional<QString> {
        entered.release();
        release.acquire();
        return QStringLiteral("old text is bad");
    });
    fixture.type(QStringLiteral("{"));
    // The first check has to be under way before the text changes. If it were still waiting in the
    // pause, the change would merely replace it and nothing stale would come back.
    ASSERT_TRUE(waitUntil([&] { return entered.available() > 0; }));
    // The check is running; a new change makes its result stale.
    fixture.validation.setChecker(fixture.engine.checker());
    fixture.type(validConfiguration);
    // The old check may answer only now, after the newer text has been scheduled.
    release.release();
    QSignalSpy checked(&fixture.validation, &ConfigurationValidation::checked);
    ASSERT_TRUE(checked.wait(5000));
    // The old checker always answers "old text is bad", so no message here means that its result
    // was not taken over.
    EXPECT_FALSE(fixture.validation.hasConfigurationError());
}

TEST(ConfigurationValidationTest, FormatCases)
{
    const QString compact = QStringLiteral(R"({"outbounds":[]})");
    const QString formatted = QStringLiteral("{\n  \"outbounds\": []\n}");
    struct Case {
        const char* name;
        QString text;
        // An absent result means there is nothing to replace, either because the text is fine as
        // it is or because it cannot be parsed. The next field tells the two apart.
        std::optional<QString> result;
        bool error;
    };
    const Case cases[] = {
        { "empty", QString(), std::nullopt, false },
        { "compact", compact, formatted, false },
        { "formatted", formatted, std::nullopt, false },
        { "unparsable", QStringLiteral("{oops"), std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationValidation validation;
        // An earlier message is put in first, so that leaving it, clearing it and replacing it can
        // be told from one another.
        validation.setConfigurationError(QStringLiteral("earlier"));
        const std::optional<QString> result = await(validation.format(c.text));
        EXPECT_EQ(result, c.result);
        // A formatting that finds nothing wrong leaves an earlier message where it was.
        ASSERT_TRUE(validation.configurationError().has_value());
        // True on the left means the message was replaced, which must happen for the unparsable
        // text only.
        EXPECT_EQ(*validation.configurationError() != QStringLiteral("earlier"), c.error);
    }
}

TEST(EditorToolbarTest, BannerButtonsAndSymbols)
{
    EditorToolbarView toolbar;
    toolbar.resize(900, 120);
    toolbar.show();
    EXPECT_TRUE(toolbar.banner()->isHidden());
    // The banner depends on whether there is a message, not on its length, so an empty string
    // shows it.
    toolbar.setConfigurationError(QString());
    EXPECT_FALSE(toolbar.banner()->isHidden()) << "an empty message is still a message";
    // About a thousand characters, far more than two lines can hold at this width.
    toolbar.setConfigurationError(QStringLiteral("line one of a long engine message ").repeated(30));
    // The layout has to settle before the positions and heights below mean anything.
    QApplication::processEvents();
    auto* text = child<QLabel>(&toolbar, QStringLiteral("editorToolbar.error"));
    ASSERT_NE(text, nullptr);
    // The label is capped at two lines, so a long engine message cannot push the editor down.
    EXPECT_LE(text->height(), text->fontMetrics().lineSpacing() * 2);
    auto* close = child<QAbstractButton>(&toolbar, QStringLiteral("editorToolbar.dismissError"));
    EXPECT_GT(close->geometry().left(), text->geometry().right());

    toolbar.setCanUndo(false);
    toolbar.setCanRedo(false);
    EXPECT_FALSE(toolbar.undoButton()->isEnabled());
    EXPECT_FALSE(toolbar.redoButton()->isEnabled());
    // Format does not depend on the undo history and stays enabled with nothing to undo or redo.
    EXPECT_TRUE(toolbar.formatButton()->isEnabled());
    QSignalSpy inserted(&toolbar, &EditorToolbarView::insertSymbol);
    QSignalSpy dismissed(&toolbar, &EditorToolbarView::dismissError);
    for (const QString& symbol : { QStringLiteral("{"), QStringLiteral("false"), QStringLiteral("\"") }) {
        auto* button = child<QAbstractButton>(&toolbar, QStringLiteral("editorToolbar.insert.") + symbol);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        button->click();
        // Taking the signal out of the spy empties it, so each round sees only the click of its
        // own button.
        EXPECT_EQ(inserted.takeFirst().at(0).toString(), symbol);
    }
    close->click();
    EXPECT_EQ(dismissed.count(), 1);
    toolbar.setCanUndo(true);
    EXPECT_TRUE(toolbar.undoButton()->isEnabled());
}

TEST(EditorToolbarTest, ANarrowRowScrollsSidewaysAndKeepsOneLine)
{
    EditorToolbarView toolbar;
    toolbar.resize(900, 80);
    toolbar.show();
    QApplication::processEvents();
    const int wideHeight = toolbar.buttonRow()->height();
    // A maximum of 0 means the whole row fits and there is nothing to scroll.
    EXPECT_EQ(toolbar.buttonRow()->horizontalScrollBar()->maximum(), 0);
    // At 220 the buttons no longer fit. The row must gain a scroll range and keep its height;
    // wrapping or a scroll bar that takes up room would change the height.
    toolbar.resize(220, 80);
    QApplication::processEvents();
    EXPECT_GT(toolbar.buttonRow()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(toolbar.buttonRow()->height(), wideHeight);
}

} // namespace
} // namespace kelvra::test
