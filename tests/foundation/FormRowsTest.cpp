// The form builders: value rows (wrapping, trailing alignment, fixed font, selection, plain
// text), localized and plain titles, the toggle section's change tasks, and a rendered
// gallery of every builder.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/LocalizedBoolText.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/OnChangeForwarder.h"
#include "ApplicationLibrary/foundation/SelectableValueText.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "Library/core/CancellableSleep.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;

// Builds form rows and sections, shows most of the inspected ones inside an off-screen host, and
// reads the result back from child widgets found by type or object name. The toggle tests go on to
// flip the switch and follow the change through the signal and the coroutine it starts, which
// needs a running event loop to finish. The last test draws a gallery of the builders once per
// language, over the palette's window colour returned here, and saves each image.
QColor window()
{
    return QApplication::palette().color(QPalette::Window);
}

// The layout makes the content a child of the returned widget, so destroying the result destroys
// the content too and callers keep only a plain pointer to it. The stretch takes the spare height,
// leaving the content at its own height. The off-screen attribute has to be set before show(), and
// the events are processed so that sizes are settled when a test measures them.
std::unique_ptr<QWidget> host(QWidget* content, int width)
{
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(widget.get());
    layout->addWidget(content);
    layout->addStretch(1);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(width, 200);
    widget->show();
    QApplication::processEvents();
    return widget;
}

TEST(FormRowsTest, LongValueWrapsToTheTrailingEdgeInTheFixedCaptionFont)
{
    // The path holds no spaces, so wrapping cannot rely on word gaps.
    const QString value = QStringLiteral("/home/user/.local/share/kelvra/working/crash/2024-05-01T10-22-31Z-report.json");
    QWidget* row = selectableValueRow(QStringLiteral("Path"), value);
    const auto widget = host(row, 320);
    auto* text = row->findChild<SelectableValueText*>(QString::fromLatin1(FormRowNames::value));
    ASSERT_NE(text, nullptr);

    EXPECT_TRUE(test::isMonospaced(text->font()));
    EXPECT_EQ(text->font().pixelSize(), 10);

    const QTextLayout* layout = text->document()->firstBlock().layout();
    // With a single line the loop below would prove nothing about wrapped lines.
    ASSERT_GT(layout->lineCount(), 1);
    const qreal width = text->document()->textWidth();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // The natural rectangle covers just the part of the line that holds text. Its right edge
        // meets the text width only if the line is aligned to the trailing side; a short last line
        // aligned to the left would end well before it.
        EXPECT_NEAR(line.naturalTextRect().right(), width, 1.0) << "line " << i;
    }
    // The row is as tall as the wrapped text, so nothing is cut off.
    EXPECT_GE(text->height(), qRound(text->document()->size().height()));
    EXPECT_LE(text->geometry().right(), row->width());
}

TEST(FormRowsTest, ValueIsSelectableAndCopiedByKeyboardTitleIsNot)
{
    // If the value were read as rich text, the tags would vanish and the entity would turn into a
    // bare ampersand, so the exact comparison below would fail.
    const QString value = QStringLiteral("<b>not bold</b> &amp; <a href=\"x\">no link</a>");
    QWidget* row = selectableValueRow(QStringLiteral("Note"), value);
    const auto widget = host(row, 480);
    auto* text = row->findChild<SelectableValueText*>();
    auto* title = row->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title));
    ASSERT_TRUE(text && title);

    EXPECT_EQ(title->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->toPlainText(), value);
    EXPECT_TRUE(text->isReadOnly());

    // Emptied first so that text left from earlier cannot satisfy the check after the copy.
    QApplication::clipboard()->clear();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), value);
    // The whole text is still selected from Ctrl+A, so an editable field would have its value
    // replaced by the typed letters.
    QTest::keyClicks(text, QStringLiteral("typed"));
    EXPECT_EQ(text->toPlainText(), value);
}

TEST(FormRowsTest, LocalizedTitlesAreLookedUpAndPlainOnesAreNot)
{
    const test::LanguageScope japanese(QStringLiteral("ja"));
    // The label is dereferenced without a check, so this is only for rows that have a title label
    // under that object name.
    const auto titleOf = [](QWidget* row) { return row->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title))->text(); };
    // These rows are never put in a host, so the unique_ptr is what deletes them.
    const std::unique_ptr<QWidget> localized(selectableValueRow(QStringLiteral("Copy"), QStringLiteral("x")));
    EXPECT_EQ(titleOf(localized.get()), QStringLiteral("コピー"));
    // A key without a translation is shown as it stands.
    const std::unique_ptr<QWidget> untranslated(selectableValueRow(QStringLiteral("No such word"), QStringLiteral("x")));
    EXPECT_EQ(titleOf(untranslated.get()), QStringLiteral("No such word"));
    // The same word that came out translated above stays in English here, because this builder
    // takes its title literally.
    const std::unique_ptr<QWidget> plain(hiddenLabelsRow(QStringLiteral("Copy"), new QComboBox));
    EXPECT_EQ(titleOf(plain.get()), QStringLiteral("Copy"));
    const std::unique_ptr<FormSection> section(headerSection(QStringLiteral("Back"), new QLabel));
    EXPECT_EQ(section->header()->text(), QStringLiteral("戻る"));
    EXPECT_EQ(localizedBoolText(true), QStringLiteral("はい"));

    // Opened while the Japanese scope is still alive; the two are destroyed in reverse order at
    // the end of the test.
    const test::LanguageScope english(QStringLiteral("en"));
    EXPECT_EQ(localizedBoolText(true), QStringLiteral("true"));
    EXPECT_EQ(localizedBoolText(false), QStringLiteral("false"));
}

TEST(FormRowsTest, HiddenLabelsRowShowsOneLabel)
{
    auto* box = new QCheckBox(QStringLiteral("Enabled"));
    const std::unique_ptr<QWidget> row(hiddenLabelsRow(QStringLiteral("Enabled"), box));
    // A check box draws its text without a QLabel, so the label count below would miss a title
    // shown twice. The text is cleared and kept as the accessible name instead.
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Enabled"));
    EXPECT_EQ(row->findChildren<QLabel*>().size(), 1);
}

// Records the start and the end of every change task; each task takes a while, so two quick
// flips overlap.
struct ChangeLog {
    QList<bool> started;
    QList<bool> finished;

    SwitchChangeAction action()
    {
        // The bool is copied into the coroutine's frame, but the captured this stays in the lambda
        // object. That object and the log must therefore both live until the wait is over.
        return [this](bool value) -> QCoro::Task<void> {
            // A QCoro task runs at once up to its first suspension, so this entry is there as soon
            // as the change has been made, while the one in finished needs the event loop.
            started.append(value);
            co_await sleepFor(30ms);
            finished.append(value);
        };
    }
};

TEST(ToggleSectionTest, ChangesAfterShowingStartOneTaskEachAndShowingStartsNone)
{
    // Declared before the host widget, so it is destroyed after the section that holds the action.
    ChangeLog log;
    auto* section = toggleSection(QStringLiteral("Include All Networks"), QStringLiteral("Route every network through the tunnel."),
                                  false, std::nullopt, log.action());
    EXPECT_EQ(section->header(), nullptr);
    // A value the owner sets before the section is shown is its starting value, not a change.
    section->setOn(true);
    section->setOn(false);
    const auto widget = host(section, 420);
    QApplication::processEvents();
    EXPECT_TRUE(log.started.isEmpty());

    FormSwitch* toggle = section->toggle();
    test::tap(toggle);
    test::tap(toggle);
    // Both entries are checked without waiting: the second flip starts its own task and neither
    // cancels nor replaces the first.
    EXPECT_EQ(log.started, (QList<bool> {true, false}));
    EXPECT_FALSE(section->isOn());
    ASSERT_TRUE(test::waitUntil([&] { return log.finished.size() == 2; }));
    // Both tasks run to their end, and with equal delays they finish in the order they started.
    EXPECT_EQ(log.finished, (QList<bool> {true, false}));

    // The owner's change (a stored setting loaded after showing) starts one task; setting the
    // same value again starts none.
    QList<bool> heard;
    QObject::connect(section, &ToggleSection::isOnChanged, [&](bool on) { heard.append(on); });
    section->setOn(true);
    section->setOn(true);
    EXPECT_EQ(log.started, (QList<bool> {true, false, true}));
    EXPECT_EQ(heard, QList<bool> {true});
    // Waits for the third task too, so that none is still asleep when the log goes out of scope.
    ASSERT_TRUE(test::waitUntil([&] { return log.finished.size() == 3; }));
}

TEST(ToggleSectionTest, FailingChangeTaskEndsQuietly)
{
    bool ran = false;
    auto* section = toggleSection(QStringLiteral("Title"), QStringLiteral("Description"), false, QStringLiteral("Header"),
                                  [&ran](bool) -> QCoro::Task<void> {
                                      ran = true;
                                      throw std::runtime_error("write failed");
                                      // Never reached, but it makes the lambda a coroutine.
                                      // Without it the exception would leave the call directly
                                      // instead of being held in the task.
                                      co_return;
                                  });
    ASSERT_NE(section->header(), nullptr);
    EXPECT_EQ(section->header()->text(), QStringLiteral("Header"));
    const auto widget = host(section, 420);
    section->setOn(true);
    EXPECT_TRUE(ran);
    // The switch keeps its new value when the task fails; the change is not rolled back.
    EXPECT_TRUE(section->isOn());
}

TEST(OnChangeForwarderTest, ForwardsRealChangesWithOrWithoutTheValue)
{
    ToggleSection section(QStringLiteral("A"), QStringLiteral("B"), false, std::nullopt, {});
    QList<bool> values;
    int calls = 0;
    // One forwarder hands the new value to its callback and the next takes a callback without
    // parameters; both listen to the same signal.
    onChangeForwarder(&section, &ToggleSection::isOnChanged, &section, [&](bool on) { values.append(on); });
    onChangeForwarder(&section, &ToggleSection::isOnChanged, &section, [&] { ++calls; });
    section.setOn(true);
    Q_EMIT section.isOnChanged(true); // a repeated signal without a change
    section.setOn(false);
    // The signal is emitted three times, with true, true and false. The repeated true is dropped,
    // which leaves two calls for each callback.
    EXPECT_EQ(values, (QList<bool> {true, false}));
    EXPECT_EQ(calls, 2);
}

// The payload of the value link in the gallery; two are equal when their numbers are.
struct SampleValue {
    int number = 0;
    bool operator==(const SampleValue&) const = default;
};

// Every builder once, as an engine settings page would use them.
QWidget* gallery(const QString& language)
{
    // Gives the value text the script of the language under test, with Arabic covering
    // right-to-left text. Any language other than Arabic and Japanese gets the Latin sample.
    const QString script = language == QLatin1String("ar") ? QStringLiteral("طوكيو — الخادم الرئيسي")
                         : language == QLatin1String("ja") ? QStringLiteral("東京 — メインサーバー")
                                                            : QStringLiteral("Tokyo — main server");
    auto* picker = new QComboBox;
    picker->addItems({QStringLiteral("rule"), QStringLiteral("global"), QStringLiteral("direct")});
    auto* root = groupedForm({
        headerSection(QStringLiteral("Back"), {
            selectableValueRow(QStringLiteral("Copy"), script),
            selectableValueRow(QStringLiteral("Path"),
                QStringLiteral("/home/user/.local/share/kelvra/working/crash/2024-05-01T10-22-31Z-kelvra-system.json")),
            selectableValueRow(QStringLiteral("HTML"), QStringLiteral("<b>not bold</b> & <i>literal</i>")),
            selectableLabelRow(QStringLiteral("Memory"), QStringLiteral("memorychip"), QStringLiteral("48.2 MB")),
            hiddenLabelsRow(QStringLiteral("Mode"), picker),
        }),
        toggleSection(QStringLiteral("Empty"), QStringLiteral("Show in file manager"), true, QStringLiteral("Open with default application"), {}),
        toggleSection(QStringLiteral("true"), QStringLiteral("false"), false, std::nullopt, {}),
        headerSection(QStringLiteral("Copy"), {
            destinationLink([] { return new QLabel(QStringLiteral("page")); }, localizedLabel(QStringLiteral("Show in file manager"))),
            valueLink(SampleValue {1}, localizedLabel(QStringLiteral("Open with default application"))),
            accentPlainButton(QStringLiteral("Rate & review"), {}),
        }),
    });
    return root;
}

TEST(FormRowsTest, RendersEveryBuilderInEachLanguage)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        // Set before the gallery is built, so that its titles are looked up in this language.
        const test::LanguageScope scope(language);
        QWidget* form = gallery(language);
        NavigationStackCompat stack(form);
        form->setWindowTitle(localizedBoolText(true) + QStringLiteral(" & ") + localizedBoolText(false));
        const QImage image = test::render(stack, QSize(520, 720), window());
        test::savePng(image, QStringLiteral("form-builders-") + language);
        // The value texts keep inside the form: nothing painted past the window's edge.
        for (const auto* text : form->findChildren<SelectableValueText*>()) {
            // The point lies one past the text's last column, so being equal to the stack's width
            // still means inside. mapTo needs the stack to be an ancestor of the text.
            EXPECT_LE(text->mapTo(&stack, QPoint(text->width(), 0)).x(), stack.width()) << text->value().toStdString();
        }
    }
}

} // namespace
} // namespace kelvra
