// Platform sheets (size, one dismissal call per close by any means, the item-driven form),
// the card surface and the icon button.

#include "ApplicationLibrary/foundation/ActionIconButton.h"
#include "ApplicationLibrary/foundation/ActionIconSurface.h"
#include "ApplicationLibrary/foundation/CardStyleModifier.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraDarkControlStyle.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheetModifier.h"
#include "ApplicationLibrary/foundation/TrackingCompat.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Read from the palette at each call, so it is the same colour the widgets paint with at that
// moment.
QColor windowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

// A shown host window for sheets to open over. It is larger than the standard sheet's 500 by 400,
// and it is kept off the desktop.
struct Presenter {
    QWidget host;

    Presenter()
    {
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(700, 560);
        host.show();
    }
};

// sheet() is null while nothing is presented, so the pointer is tested before it is used.
bool sheetOpen(const PlatformSheetPresenter& presenter)
{
    return presenter.sheet() && presenter.sheet()->isVisible();
}

TEST(PlatformSheetTest, StandardSheetContentIsAtLeastItsMinimumSize)
{
    Presenter presenter;
    // The two named sizes and a custom one take the same path, so the minimum is shown to come
    // from the size passed in.
    for (const PlatformSheetSize size : {PlatformSheetSize::standard(), PlatformSheetSize::compact(), PlatformSheetSize {360, 220}}) {
        // The content is one short label, far smaller than any of the sizes, so it cannot be what
        // makes the sheet large enough.
        PlatformSheetModifier* sheet = platformSheet(&presenter.host, size, {}, [] { return new QLabel(QStringLiteral("tiny")); });
        sheet->setPresented(true);
        QApplication::processEvents();
        ASSERT_TRUE(sheetOpen(*sheet));
        // Measured on the navigation stack inside the sheet, not on the dialog, whose own frame or
        // margins could otherwise hide content that is too small.
        EXPECT_GE(sheet->sheet()->stack()->width(), size.minWidth);
        EXPECT_GE(sheet->sheet()->stack()->height(), size.minHeight);
        EXPECT_EQ(sheet->sheet()->windowModality(), Qt::WindowModal);
        sheet->setPresented(false);
        // Each size gets its own modifier on the same host, so the old one is closed and deleted
        // before the next is made.
        delete sheet;
    }
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
    // separator between macro arguments.
    EXPECT_EQ(PlatformSheetSize::standard(), (PlatformSheetSize {500, 400}));
    EXPECT_EQ(PlatformSheetSize::compact(), (PlatformSheetSize {400, 300}));
}

// A dialog of its window at the size it opened at, so a window manager offers neither
// resizing nor maximising, titled by its page or, for a titled container, its heading or
// what its content calls itself.
TEST(PlatformSheetTest, OpensAsAFixedTitledDialogOfItsWindow)
{
    // The builder's type is spelled out so that lambdas returning different widget classes fit in
    // one list.
    struct Case {
        const char* name;
        std::function<QWidget*()> content;
        QString title;
    };
    // Called with an empty title in the second case, so that the heading of the container is the
    // only title there is to find.
    const auto named = [](const QString& title) {
        auto* page = new QLabel(QStringLiteral("content"));
        page->setWindowTitle(title);
        return page;
    };
    const QList<Case> cases {
        { "a page with a title", [&] { return named(QStringLiteral("Edit Rule")); }, QStringLiteral("Edit Rule") },
        { "a titled container", [&] { return new NavigationSheet(QStringLiteral("Profiles"), NavigationSheet::SheetSize::large, false, {}, named(QString())); },
            QStringLiteral("Profiles") },
        { "a container whose content has the title",
            [&] { return new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, named(QStringLiteral("New Profile"))); },
            QStringLiteral("New Profile") },
    };
    // A new presenter for each case, so no sheet or title carries over from the one before.
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Presenter presenter;
        PlatformSheetModifier* sheet = platformSheet(&presenter.host, PlatformSheetSize::compact(), {}, entry.content);
        sheet->setPresented(true);
        ASSERT_TRUE(sheetOpen(*sheet));
        PlatformSheet* dialog = sheet->sheet();
        EXPECT_EQ(dialog->windowTitle(), entry.title);
        EXPECT_TRUE(dialog->isWindow());
        // The dialog is a window of its own and still has a parent in the host's window, which is
        // what ties its window modality to that window.
        EXPECT_EQ(dialog->parentWidget()->window(), presenter.host.window());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // Equal minimum and maximum sizes are what fix the size. The two checks below make sure it
        // was not fixed too small.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_GE(dialog->width(), PlatformSheetSize::compact().minWidth);
        EXPECT_GE(dialog->height(), PlatformSheetSize::compact().minHeight);
    }
}

TEST(PlatformSheetTest, EveryWayOfClosingRunsOnDismissOnce)
{
    Presenter presenter;
    int dismissals = 0;
    // Points into the sheet that is open now, because the builder sets it again at each
    // presentation. The dismiss case below needs a widget inside the current sheet.
    QPointer<QWidget> content;
    PlatformSheetModifier* sheet = platformSheet(&presenter.host, PlatformSheetSize::standard(), [&] { ++dismissals; }, [&] {
        content = new QLabel(QStringLiteral("editor"));
        return content.data();
    });
    // The ways to close are Escape, closing the dialog, a call from inside the content, and the
    // owner clearing the flag. Each lambda asks for sheet->sheet() when it runs, since every round
    // has a new dialog and a stored pointer would be stale.
    const std::function<void()> closers[] = {
        [&] { QTest::keyClick(sheet->sheet(), Qt::Key_Escape); },
        [&] { sheet->sheet()->close(); },
        [&] { ASSERT_TRUE(PlatformSheet::dismiss(content)); },
        [&] { sheet->setPresented(false); },
    };
    int expected = 0;
    for (const auto& close : closers) {
        // The number of rounds done so far is also the index of the closer being tried.
        SCOPED_TRACE(expected);
        sheet->setPresented(true);
        QApplication::processEvents();
        ASSERT_TRUE(sheetOpen(*sheet));
        close();
        QApplication::processEvents();
        // The count is never reset, so after the four closers it has to be 1, 2, 3 and 4. A closer
        // that reported twice would already show 2 in the first round. Events are processed before
        // the check so that a late second call is counted as well.
        EXPECT_EQ(dismissals, ++expected);
        EXPECT_FALSE(sheet->isPresented());
        EXPECT_EQ(sheet->sheet(), nullptr);
    }
    // Presenting again builds new content.
    sheet->setPresented(true);
    EXPECT_TRUE(content);
    // Presenting a sheet that is already open must not close and reopen it, so the count stays at
    // 4.
    sheet->setPresented(true);
    EXPECT_EQ(dismissals, expected);

    // Without an action closing runs nothing and still resets the flag.
    PlatformSheetModifier* quiet = platformSheet(&presenter.host, PlatformSheetSize::compact(), {}, [] { return new QLabel; });
    quiet->setPresented(true);
    quiet->sheet()->close();
    // Checked straight after close() without running events: the flag has to be reset before
    // close() returns.
    EXPECT_FALSE(quiet->isPresented());
}

TEST(PlatformSheetTest, ItemDrivenSheetFollowsItsItem)
{
    Presenter presenter;
    int dismissals = 0;
    QList<std::optional<int>> changes;
    // The item type is given explicitly, and the builder receives the item, so the page can be
    // made from the rule it edits.
    auto* sheet = platformSheet<int>(&presenter.host, PlatformSheetSize::compact(), [&] { ++dismissals; }, [](const int& rule) {
        auto* page = new QLabel(QString::number(rule));
        page->setWindowTitle(QStringLiteral("Rule %1").arg(rule));
        return page;
    });
    // Notes each change with its new value, whoever caused it; the full order is compared at the
    // end.
    sheet->setOnItemChanged([&](const std::optional<int>& item) { changes.append(item); });

    sheet->setItem(1);
    ASSERT_TRUE(sheetOpen(*sheet));
    EXPECT_EQ(sheet->sheet()->windowTitle(), QStringLiteral("Rule 1"));
    // Closed by the user: the item is cleared.
    sheet->sheet()->close();
    // Owner and sheet share one state: were the item left at 1, the owner would still believe a
    // sheet was open.
    EXPECT_EQ(sheet->item(), std::nullopt);
    EXPECT_EQ(dismissals, 1);

    // Cleared by the owner: the sheet closes.
    sheet->setItem(2);
    ASSERT_TRUE(sheetOpen(*sheet));
    // The owner's way to close is to clear the item. It counts as a dismissal just as the user's
    // way does.
    sheet->setItem(std::nullopt);
    EXPECT_EQ(sheet->sheet(), nullptr);
    EXPECT_EQ(dismissals, 2);

    // Another item replaces the sheet.
    sheet->setItem(3);
    // The sheet for 3 is still open here. It is dismissed, which raises the count from 2 to 3, and
    // a new one opens for 4.
    sheet->setItem(4);
    ASSERT_TRUE(sheetOpen(*sheet));
    EXPECT_EQ(sheet->sheet()->windowTitle(), QStringLiteral("Rule 4"));
    EXPECT_EQ(dismissals, 3);
    // Traced through the steps: 1 is set, the user's close gives no item, 2 is set, the owner
    // clears it, then 3 and 4 are set. There is no empty entry between 3 and 4, so a replacement
    // must not report a cleared item on the way.
    EXPECT_EQ(changes, (QList<std::optional<int>> {1, std::nullopt, 2, std::nullopt, 3, 4}));
}

TEST(PlatformSheetTest, OwnerMayDeleteThePresenterFromOnDismiss)
{
    Presenter presenter;
    // Declared before it is assigned, because the action captures the variable by reference and
    // needs the pointer it holds at closing time.
    PlatformSheetModifier* sheet = nullptr;
    sheet = platformSheet(&presenter.host, PlatformSheetSize::compact(), [&] { delete sheet; sheet = nullptr; },
                          [] { return new QLabel; });
    sheet->setPresented(true);
    // The modifier is deleted in the middle of this call, from inside its own action. After
    // running the action, the closing code may therefore not touch the modifier or its members
    // again.
    sheet->sheet()->close();
    EXPECT_EQ(sheet, nullptr);
}

TEST(PlatformSheetTest, RendersASheetInEachLanguage)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        const test::LanguageScope scope(language);
        Presenter presenter;
        PlatformSheetModifier* sheet = platformSheet(&presenter.host, PlatformSheetSize::standard(), {}, [] {
            // Built inside the content function, so the form is made when the sheet is presented,
            // while the language scope is in force.
            QWidget* form = groupedForm({
                selectableValueRow(QStringLiteral("Copy"), QStringLiteral("203.0.113.7:443")),
                toggleSection(QStringLiteral("Empty"), QStringLiteral("Show in file manager"), true, std::nullopt, {}),
            });
            form->setWindowTitle(QStringLiteral("Edit rule"));
            return form;
        });
        sheet->setPresented(true);
        QApplication::processEvents();
        PlatformSheet* dialog = sheet->sheet();
        // The picture takes the size the dialog opened at, so the checks below test the real sheet
        // against the standard minimum of 500 by 400.
        QImage image(dialog->size(), QImage::Format_ARGB32);
        image.fill(windowColour());
        dialog->render(&image);
        test::savePng(image, QStringLiteral("platform-sheet-") + language);
        EXPECT_GE(image.width(), 500);
        EXPECT_GE(image.height(), 400);
    }
}

TEST(CardStyleTest, BaseColourInARoundedRectangleWithoutPadding)
{
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        const test::LanguageScope scope(language);
        auto* content = new QLabel(language == QLatin1String("ar") ? QStringLiteral("الاتصالات: ١٢")
                                 : language == QLatin1String("ja") ? QStringLiteral("接続数: 12")
                                                                    : QStringLiteral("Connections: 12"));
        // These margins belong to the content, so the space inside the card is the caller's
        // choice.
        content->setContentsMargins(16, 16, 16, 16);
        CardStyleModifier* card = cardStyle(content);
        QWidget canvas;
        auto* layout = new QVBoxLayout(&canvas);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(card);
        const QImage image = test::render(canvas, QSize(260, 120), windowColour());
        test::savePng(image, QStringLiteral("card-style-") + language);
        // The content fills the card exactly, which shows that the card adds no padding of its
        // own.
        EXPECT_EQ(content->geometry(), card->rect());
        // The image shows the whole canvas, so the card's corner is mapped into canvas coordinates
        // before pixels are read.
        const QPoint origin = card->mapTo(&canvas, QPoint(0, 0));
        const QColor base = QApplication::palette().color(QPalette::Base);
        // A pixel this close to the corner lies outside the curve, so the canvas shows through.
        // The wider tolerance leaves room for a slight blend from smoothing at the edge.
        EXPECT_TRUE(test::near(image.pixelColor(origin + QPoint(1, 1)), windowColour(), 6)) << "corner rounded off";
        // Halfway along the top and 3 pixels down is past the rounded corners and still above the
        // text, which starts after the 16 pixel margin, so only the card's own fill can be there.
        EXPECT_TRUE(test::near(image.pixelColor(origin + QPoint(card->width() / 2, 3)), base, 3));
        // A widget deleted by hand leaves its parent's list of children, so the canvas does not
        // delete it a second time.
        delete card;
    }
}

TEST(ActionIconButtonTest, AnswersClicksAnywhereInItsFrame)
{
    int presses = 0;
    ActionIconButton button(QStringLiteral("trash"), [&presses] { ++presses; });
    // The size is already set by the constructor, before any show or layout.
    EXPECT_EQ(button.size(), QSize(44, 32));
    button.setAttribute(Qt::WA_DontShowOnScreen);
    button.show();
    // In a frame of 44 by 32 the coordinates run to 43 and 31, so the first two points are one
    // pixel inside opposite corners and the third is the centre. The corners fail if only the icon
    // itself takes clicks.
    for (const QPoint point : {QPoint(1, 1), QPoint(42, 30), QPoint(22, 16)}) {
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, point);
    }
    EXPECT_EQ(presses, 3);

    for (const QString& language : test::LanguageScope::renderLanguages()) {
        const test::LanguageScope scope(language);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->addWidget(new ActionIconButton(QStringLiteral("trash"), {}));
        layout->addWidget(new ActionIconButton(QStringLiteral("doc.on.doc"), {}));
        layout->addWidget(actionIconSurface(new QLabel(QStringLiteral("42"))));
        auto* styled = new QPushButton(language == QLatin1String("ja") ? QStringLiteral("閉じる") : QStringLiteral("Close"));
        // The returned widget goes into the row, while the original button is kept to check the
        // height the style gave it.
        QWidget* dark = kelvraDarkControlStyle(styled);
        layout->addWidget(dark);
        layout->addWidget(trackingCompat(new QLabel(QStringLiteral("KELVRA")), 2.0));
        layout->addStretch(1);
        const QImage image = test::render(row, QSize(380, 60), windowColour());
        test::savePng(image, QStringLiteral("action-icon-button-") + language);
        // Checked after rendering, so a height lost during layout or painting would be noticed as
        // well.
        EXPECT_GE(styled->minimumHeight(), 44);
    }
}

} // namespace
} // namespace kelvra
