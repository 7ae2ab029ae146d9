// The navigation stack and its links, the plain text view and the review button.

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlainTextView.h"
#include "ApplicationLibrary/foundation/RequestReviewButton0.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// A value type for links to carry through QVariant. QVariant::value returns a default PeerRef with
// an empty name when the stored type differs, so the comparison by name also catches a value of
// the wrong type.
struct PeerRef {
    QString name;
    bool operator==(const PeerRef&) const = default;
};

QColor window()
{
    return QApplication::palette().color(QPalette::Window);
}

// Looked up by object name, so renaming the button in the stack gives a null pointer here.
QToolButton* backOf(NavigationStackCompat& stack)
{
    return stack.findChild<QToolButton*>(QStringLiteral("kelvra.navigation.back"));
}

// Returns the string the label holds, not what it paints, so a title with markup characters can be
// compared letter by letter.
QString shownTitle(NavigationStackCompat& stack)
{
    return stack.findChild<QLabel*>(QStringLiteral("kelvra.navigation.title"))->text();
}

// Running the event loop once lets posted layout work finish before a test reads visibility or
// taps a link.
void showStack(NavigationStackCompat& stack)
{
    stack.setAttribute(Qt::WA_DontShowOnScreen);
    stack.resize(400, 300);
    stack.show();
    QApplication::processEvents();
}

TEST(NavigationStackTest, PushShowsThePageAtOnceAndBackReturns)
{
    auto* root = new QLabel(QStringLiteral("root"));
    root->setWindowTitle(QStringLiteral("Settings"));
    NavigationStackCompat stack(root);
    showStack(stack);
    // Depth counts pushed pages only: the root alone is 0, one push makes it 1.
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_FALSE(backOf(stack)->isVisible());
    EXPECT_EQ(shownTitle(stack), QStringLiteral("Settings"));

    // The QPointer turns null when the label is destroyed, which is how the end of the test sees
    // that the popped page is gone.
    QPointer<QLabel> page = new QLabel(QStringLiteral("page"));
    page->setWindowTitle(QStringLiteral("Logs & <b>more</b>"));
    stack.push(page);
    EXPECT_EQ(stack.currentPage(), page.data());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(backOf(stack)->isVisible());
    EXPECT_EQ(shownTitle(stack), QStringLiteral("Logs & <b>more</b>"));
    // The title is not just copied at the push: renaming the page while it is on top has to reach
    // the bar.
    page->setWindowTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(shownTitle(stack), QStringLiteral("Renamed"));

    // click() runs its handlers before it returns, so the checks below need no event processing.
    backOf(stack)->click();
    EXPECT_EQ(stack.currentPage(), root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_FALSE(backOf(stack)->isVisible());
    // A deletion asked for with deleteLater waits for control to return to an event loop, and this
    // test runs none. Sending the deferred deletes by hand runs them now, so the null check shows
    // that a popped page does not live on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());

    // A new stack starts at its root, whatever another stack had pushed.
    stack.push(new QLabel(QStringLiteral("deep")));
    NavigationStackCompat fresh(new QLabel(QStringLiteral("root")));
    EXPECT_EQ(fresh.depth(), 0);
    EXPECT_TRUE(fresh.path().isEmpty());
}

TEST(NavigationStackTest, ValueLinksPushThePageTheRegisteredDestinationBuilds)
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    // The link carries the value and its label but no page. What to build is decided by the
    // destination registered for the value's type.
    NavigationLink* link = valueLink(PeerRef {QStringLiteral("laptop")}, new QLabel(QStringLiteral("laptop")));
    layout->addWidget(link);
    QStringList built;
    // Registered on the root before the stack is made around it. The builder writes to built by
    // reference, which is declared before the stack and so outlives it.
    valueDestination<PeerRef>(root, [&built](const PeerRef& peer) {
        built.append(peer.name);
        auto* page = new QLabel(peer.name);
        page->setWindowTitle(peer.name);
        return page;
    });
    NavigationStackCompat stack(root);
    showStack(stack);

    test::tap(link);
    EXPECT_EQ(built, QStringList {QStringLiteral("laptop")});
    // Asserted because first() on an empty list is not allowed.
    ASSERT_EQ(stack.path().size(), 1);
    EXPECT_EQ(stack.path().first().value<PeerRef>(), PeerRef {QStringLiteral("laptop")});
    EXPECT_EQ(shownTitle(stack), QStringLiteral("laptop"));

    // A value without a destination pushes nothing.
    EXPECT_FALSE(stack.pushValue(QVariant::fromValue(42)));
    // The refused value leaves both the depth and the laptop page as they were.
    EXPECT_EQ(stack.depth(), 1);

    // Replaces the whole path instead of adding to it: laptop goes, a and b come, so the depth is
    // 2 and not 3, and the last value is the page on top.
    stack.setPath({QVariant::fromValue(PeerRef {QStringLiteral("a")}), QVariant::fromValue(PeerRef {QStringLiteral("b")})});
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_EQ(shownTitle(stack), QStringLiteral("b"));
    stack.popToRoot();
    EXPECT_EQ(stack.currentPage(), root);
}

// The page is built when it is first wanted, once: a page of links does not build every page
// behind them, and each push shows the same page.
TEST(NavigationStackTest, DestinationLinkBuildsItsPageOnceWhenFirstFollowed)
{
    int builds = 0;
    // Watches the page without owning it, so the test can tell a kept page from a deleted one.
    QPointer<QWidget> destination;
    NavigationLink* link = destinationLink(
        [&] {
            ++builds;
            destination = new QLabel(QStringLiteral("details"));
            return destination.data();
        },
        new QLabel(QStringLiteral("Details")));
    // Making the link, with its label, has not called the builder yet.
    EXPECT_EQ(builds, 0);
    auto* root = groupedForm({link});
    NavigationStackCompat stack(root);
    showStack(stack);

    // The first visit builds the page and the second has to find the same one, so builds ends at
    // 1. This differs from a page handed straight to push, which is destroyed after it is popped.
    for (int visit = 0; visit < 2; ++visit) {
        test::tap(link);
        EXPECT_EQ(stack.currentPage(), destination.data());
        stack.pop();
        EXPECT_EQ(stack.currentPage(), root);
        QApplication::processEvents();
        ASSERT_FALSE(destination.isNull()) << "the link keeps its page";
    }
    EXPECT_EQ(builds, 1);
}

TEST(PlainTextViewTest, ReadOnlySelectableWrappedWithoutHorizontalScrolling)
{
    // The run of 300 letters has no space to break at, so the view has to wrap inside a word. With
    // wrapping at word ends only, the run would stick out of a view 320 pixels wide.
    const QString line = QStringLiteral("goroutine 1 [running]: ") + QString(300, QLatin1Char('x'));
    PlainTextView view(line + QStringLiteral("\nsecond line"));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(320, 200);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_GT(view.document()->firstBlock().layout()->lineCount(), 2);
    // The viewport's geometry is in the view's own coordinates, so its left and top are the empty
    // border around the text.
    EXPECT_EQ(view.viewport()->geometry().left(), PlainTextView::inset);
    EXPECT_EQ(view.viewport()->geometry().top(), PlainTextView::inset);
    EXPECT_TRUE(test::isMonospaced(view.font()));
    EXPECT_EQ(view.font().pixelSize(), PlainTextView::fontSize);
    // Compares addresses: each call has to return the same font object, not an equal copy.
    EXPECT_EQ(&PlainTextView::sharedFont(), &PlainTextView::sharedFont());

    const QString before = view.toPlainText();
    view.setFocus();
    QTest::keyClicks(&view, QStringLiteral("typed"));
    EXPECT_EQ(view.toPlainText(), before);
    // Read only must not mean unselectable. Select all and copy have to work from the keyboard,
    // and the copied text has to match, with its line break intact.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), before);

    // New content on a shown view: the view keeps the text it was made with.
    view.setContent(QStringLiteral("replaced"));
    QApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), before);
    // After setContent the two getters disagree on purpose: content() gives the newest string
    // while the shown text stays. Code that needs what the user sees has to ask toPlainText().
    EXPECT_EQ(view.content(), QStringLiteral("replaced"));
}

TEST(PlainTextViewTest, RendersInEachLanguage)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        const test::LanguageScope scope(language);
        // The log lines are the same in each language. Only the last line changes, with English
        // for any language other than Arabic and Japanese.
        QString text = QStringLiteral("+0000 2024-05-01 10:22:31 INFO [1234 0ms] router: found default interface eth0\n"
                                      "+0000 2024-05-01 10:22:31 WARN outbound/vless[proxy]: a very long line that has to wrap at the width of the view because it never ends\n");
        text += language == QLatin1String("ar") ? QStringLiteral("تم الاتصال بالخادم")
              : language == QLatin1String("ja") ? QStringLiteral("サーバーに接続しました")
                                                 : QStringLiteral("connected to server");
        PlainTextView view(text);
        test::savePng(test::render(view, QSize(420, 200), window()), QStringLiteral("plain-text-view-") + language);
        // Braces are needed here: with parentheses the line would declare a function named empty
        // instead of making a view.
        PlainTextView empty {QString()};
        test::savePng(test::render(empty, QSize(200, 80), window()), QStringLiteral("plain-text-view-empty-") + language);
    }
}

TEST(RequestReviewButtonTest, HiddenUntilAnActionIsPluggedThenEachPressRunsItOnce)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    RequestReviewButton0* button = makeRequestReviewButton(new QLabel(QStringLiteral("Rate Kelvra")));
    layout->addWidget(button);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    // Even an explicit show() has to leave the button hidden while it has no action, so a parent
    // or layout that shows its children cannot reveal a button that does nothing.
    button->show();
    EXPECT_FALSE(button->isVisible());

    int requests = 0;
    // Setting the action is enough to make the button appear, with no further show() from the
    // caller.
    button->setRequestReview([&requests] { ++requests; });
    EXPECT_TRUE(button->isVisible());
    button->click();
    button->click();
    // Two presses give two calls: the action stays set after it has run.
    EXPECT_EQ(requests, 2);
}

} // namespace
} // namespace kelvra
