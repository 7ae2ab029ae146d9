// The product controls under the keyboard: the focus ring of the focused button (and nothing
// where no button has the focus), the keys that press it, the default button of a window,
// the overlays that keep Tab to themselves, and the scroll view that is a Tab stop only while
// it scrolls.

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraFocusRing.h"
#include "ApplicationLibrary/foundation/KelvraFocusScope.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using test::countPixels;
using test::savePng;
using test::waitUntil;

// A shown, active window with the product background and a column of buttons.
struct ButtonWindow {
    // Each button's callback holds `this`, so the struct must stay where it was built. Capturing
    // `name` as a bare pointer is fine because it points to a string literal, which lasts for the
    // whole run.
    ButtonWindow()
    {
        window->setObjectName(QStringLiteral("window"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(12);
        for (const char* name : { "first", "second" }) {
            auto* button = new KelvraPrimaryButton(QString::fromLatin1(name), true, [this, name] { pressed.append(QString::fromLatin1(name)); });
            button->setObjectName(QString::fromLatin1(name));
            // The layout hands the button to the window, which deletes it; `buttons` only points
            // at it, in the order Tab is expected to follow.
            layout->addWidget(button);
            buttons.append(button);
        }
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, KelvraColors::background());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->resize(320, 160);
    }

    void show()
    {
        // Asking for the focus before the window is shown makes the window itself the starting
        // point, so one Tab reaches buttons[0] and two reach buttons[1].
        window->setFocus();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Key events and focus checks mean something only in an active window, so this waits for
        // it. A failed ASSERT returns from show() alone, not from the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // With nothing focused the key goes to the window, which is how the tests press Return while
    // no button has the focus.
    void key(int key) { QTest::keyClick(focused() ? focused() : window.get(), Qt::Key(key)); }
    QImage picture() const { return window->grab().toImage(); }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QList<KelvraTextButton*> buttons;
    QStringList pressed;
};

// The ring's pixels on the edge of `button` in `picture`.
int ringPixels(const QImage& picture, const QWidget& button)
{
    // The button's place is taken in window coordinates because `picture` is a grab of the whole
    // window.
    const QRect edge(button.mapTo(button.window(), QPoint(0, 0)), button.size());
    // Only the top two rows of the button are counted. A button 200 pixels wide has 400 pixels
    // looked at, and the tests ask for more than 100 of them in the ring's colour when it has the
    // focus and for none when it has not.
    return countPixels(picture, KelvraFocusRing::lineColor(), QRect(edge.topLeft(), QSize(edge.width(), 2)), 10);
}

TEST(KeyboardFocusTest, NoButtonHasTheFocusUntilTabGivesItOneAndThenItsRingShows)
{
    ButtonWindow window;
    window.show();
    const QImage before = window.picture();
    EXPECT_EQ(window.focused(), window.window.get());
    for (const KelvraTextButton* button : window.buttons) {
        EXPECT_EQ(ringPixels(before, *button), 0) << button->objectName().toStdString();
    }
    // The window still has the focus here and neither button is the default, so both keys must go
    // by without adding to `pressed`.
    window.key(Qt::Key_Return);
    window.key(Qt::Key_Space);
    EXPECT_TRUE(window.pressed.isEmpty()) << "keys pressed a button nobody could see";

    window.key(Qt::Key_Tab);
    ASSERT_EQ(window.focused(), window.buttons[0]);
    const QImage focused = window.picture();
    savePng(focused, QStringLiteral("focus-ring-primary-button"));
    EXPECT_GT(ringPixels(focused, *window.buttons[0]), window.buttons[0]->width() / 2);
    EXPECT_EQ(ringPixels(focused, *window.buttons[1]), 0);
    // The line stands out 3:1 from the band inside it and from the background around it.
    EXPECT_GE(ColorContrast::ratio(KelvraFocusRing::lineColor(), KelvraFocusRing::bandColor()), 3.0);
    EXPECT_GE(ColorContrast::ratio(KelvraFocusRing::lineColor(), KelvraColors::background()), 3.0);

    window.key(Qt::Key_Tab);
    ASSERT_EQ(window.focused(), window.buttons[1]);
    const QImage moved = window.picture();
    // The first button must be painted again when it loses the focus, or its old ring would still
    // be in this second picture.
    EXPECT_EQ(ringPixels(moved, *window.buttons[0]), 0);
    EXPECT_GT(ringPixels(moved, *window.buttons[1]), window.buttons[1]->width() / 2);
}

TEST(KeyboardFocusTest, ReturnEnterAndSpacePressTheFocusedButtonOnce)
{
    // Qt tells the main Return key from the keypad's Enter, so both are tried. Each key gets a new
    // window, which leaves `pressed` empty at the start.
    for (const int key : { int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space) }) {
        SCOPED_TRACE(key);
        ButtonWindow window;
        window.show();
        window.key(Qt::Key_Tab);
        window.key(Qt::Key_Tab);
        window.key(key);
        // Comparing the whole list also catches a double press: a button that fired on both key
        // press and key release would give "second" twice.
        EXPECT_EQ(window.pressed, QStringList { QStringLiteral("second") });
    }
}

TEST(KeyboardFocusTest, TheDefaultButtonTakesReturnUnlessAnotherButtonHasTheFocus)
{
    struct Case {
        const char* name;
        int tabs; // before Return: 0 leaves the window itself focused
        bool defaultEnabled;
        QStringList pressed;
    };
    // The second button is the default in each case. One Tab puts the focus on the first button,
    // and the focused button then wins over the default; two Tabs reach the default itself, which
    // must still fire just once. A disabled default leaves Return without effect, and the press
    // does not pass on to the first button.
    const QList<Case> cases {
        { "nothing focused", 0, true, { QStringLiteral("second") } },
        { "the default focused", 2, true, { QStringLiteral("second") } },
        { "another button focused", 1, true, { QStringLiteral("first") } },
        { "the default disabled", 0, false, {} },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ButtonWindow window;
        window.buttons[1]->setDefault(true);
        // The button is disabled before the window is shown, so it is out of action from the start
        // and not in the middle of the key handling.
        window.buttons[1]->setEnabled(entry.defaultEnabled);
        window.show();
        for (int tab = 0; tab < entry.tabs; ++tab) {
            window.key(Qt::Key_Tab);
        }
        window.key(Qt::Key_Return);
        EXPECT_EQ(window.pressed, entry.pressed);
    }
}

TEST(KeyboardFocusTest, AnOverlayKeepsTabToItselfAndGivesTheFocusBackWhenItGoes)
{
    ButtonWindow window;
    window.show();
    window.key(Qt::Key_Tab);
    ASSERT_EQ(window.focused(), window.buttons[0]);

    auto* overlay = new QWidget(window.window.get());
    auto* layout = new QVBoxLayout(overlay);
    QList<QWidget*> inside;
    for (const char* name : { "inside.first", "inside.second" }) {
        auto* button = new KelvraSecondaryButton(QString::fromLatin1(name));
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        inside.append(button);
    }
    // The scope is made after the overlay has its buttons and while the first window button still
    // has the focus, which is the widget the focus must return to at the end.
    auto* scope = new KelvraFocusScope(*overlay);
    overlay->setGeometry(window.window->rect());
    overlay->show();
    // The overlay takes the focus itself rather than giving it to its first button, so the first
    // move forward below lands on inside[0].
    EXPECT_EQ(window.focused(), overlay);

    // Each step is the scope's own move, as the overlay's focusNextPrevChild makes it.
    const QList<QWidget*> expected { inside[0], inside[1], inside[0] };
    for (QWidget* step : expected) {
        // The third move starts from the last button and must wrap to inside[0] instead of leaving
        // for the window's own buttons.
        ASSERT_TRUE(scope->moveFocus(true));
        EXPECT_EQ(window.focused(), step);
    }
    // The focus is on inside[0] after the three moves, so one step back has to wrap the other way,
    // to inside[1].
    ASSERT_TRUE(scope->moveFocus(false));
    EXPECT_EQ(window.focused(), inside[1]);

    // Hiding is enough to give the focus back; the overlay need not be deleted first.
    overlay->hide();
    EXPECT_EQ(window.focused(), window.buttons[0]);
}

TEST(KeyboardFocusTest, ADialogsReturnNeverConfirmsADestructiveAction)
{
    for (const bool destructive : { false, true }) {
        SCOPED_TRACE(destructive ? "destructive" : "reversible");
        ButtonWindow window;
        window.show();
        QStringList answers;
        KelvraConfirmDialog::Fields fields { .title = QStringLiteral("Delete?"), .confirmTitle = QStringLiteral("Delete"),
            .cancelTitle = QStringLiteral("Cancel"), .destructive = destructive };
        fields.onDismiss = [&answers] { answers.append(QStringLiteral("cancel")); };
        fields.onConfirm = [&answers] { answers.append(QStringLiteral("confirm")); };
        auto* dialog = new KelvraConfirmDialog(fields, window.window.get());
        dialog->show();
        // No Tab comes first, so this is the answer the dialog gives as it opens: cancel when the
        // action is destructive, confirm when it is not. The list comparison also requires that
        // only one of the two callbacks ran, and only once.
        window.key(Qt::Key_Return);
        EXPECT_EQ(answers, QStringList { destructive ? QStringLiteral("cancel") : QStringLiteral("confirm") });

        // Tab goes round the dialog's buttons, never to the window's behind it.
        for (int step = 0; step < 5; ++step) {
            // Even steps press Tab and odd ones Backtab: forward, back, forward, back, forward.
            // Both directions are held inside the dialog, which is still there after its answer
            // because the callbacks here only record it.
            window.key(step % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            EXPECT_TRUE(dialog->isAncestorOf(window.focused())) << window.focused()->objectName().toStdString();
        }
    }
}

TEST(KeyboardFocusTest, AScrollViewIsATabStopOnlyWhileItScrolls)
{
    // The view is 300 pixels high, so content of 100 fits and content of 1000 has to scroll.
    for (const int contentHeight : { 100, 1000 }) {
        SCOPED_TRACE(contentHeight);
        auto* content = new QWidget;
        content->setMinimumHeight(contentHeight);
        KelvraScrollArea view(content);
        view.resize(300, 300);
        view.show();
        const bool scrolls = contentHeight > 300;
        // Whether the view scrolls is known only after its layout has settled, hence the wait. The
        // comparison works both ways: the policy must be exactly TabFocus when the content is too
        // tall and something else when it fits.
        EXPECT_TRUE(waitUntil([&] { return (view.focusPolicy() == Qt::TabFocus) == scrolls; }));
    }
}

} // namespace
} // namespace kelvra
