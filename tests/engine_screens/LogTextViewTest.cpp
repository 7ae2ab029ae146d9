// The log text view: what each new list does to the shown text (rebuild, append, trim at the
// front, empty), highlights, a palette change, following the end, and colours that stay
// readable on light and dark backgrounds.

#include "ApplicationLibrary/engine/ANSIColors.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/engine/LogTextBuild.h"
#include "ApplicationLibrary/engine/LogTextView.h"
#include "tests/engine_screens/LogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Each call makes fresh ids, so two calls with the same numbers give equal texts but different
// entries. Tests that need a shared part therefore extend or slice one list instead of building it
// again.
QList<LogEntry> entries(int count, int first = 0)
{
    QList<LogEntry> list;
    for (const ZovavuLogEntry& line : test::engineLines(count, first)) {
        list.append(LogEntry{QUuid::createUuid(), line.level, line.message});
    }
    return list;
}

// The expected plain text: the colour codes are parsed away and the lines joined without a
// trailing line feed, so an empty list gives an empty string.
QString shownText(const QList<LogEntry>& list)
{
    QStringList lines;
    for (const LogEntry& entry : list) {
        lines.append(ANSIColors::parse(entry.message).text);
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns once the view has finished building, so the caller can read the document at once. The
// `ASSERT_TRUE` ends only this helper on a timeout; the calling test goes on to its own checks.
void show(LogTextView& view, const QList<LogEntry>& list, int generation = 0)
{
    view.setLogs(list, generation);
    QApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] {
        QApplication::processEvents();
        return !view.isBuilding();
    }));
}

int highlightedFragments(const QTextDocument& document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Qt joins neighbouring characters of equal format into one fragment, so this counts
            // highlighted runs, not search hits.
            count += it.fragment().charFormat().background().color() == LogTextBuild::highlightColor() ? 1 : 0;
        }
    }
    return count;
}

// A shown view of fixed size, kept off the screen. The 300 pixel height is what gives the
// scrolling test a range to scroll in.
struct View {
    View()
    {
        view.resize(600, 300);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
    LogTextView view;
};

TEST(LogTextViewTest, ANewViewRebuildsThenAppendsTrimsAndEmpties)
{
    View v;
    QList<LogEntry> list = entries(3);
    show(v.view, list);
    EXPECT_EQ(v.view.toPlainText(), shownText(list));

    list += entries(1, 3);
    // The plan is asked for before the list is shown, while three lines are still the applied
    // state: append from index 3, trim 0 at the front.
    EXPECT_EQ(v.view.coordinator().planUpdate(list, {}, v.view.palette().color(QPalette::Base).rgba(), 0),
              LogUpdatePlan::incremental(3, 0));
    show(v.view, list);
    EXPECT_EQ(v.view.toPlainText(), shownText(list)) << "a line feed and the new line";

    list = entries(1250);
    show(v.view, list, 1);
    QList<LogEntry> trimmed = list.mid(251);
    trimmed += entries(1, 1250);
    EXPECT_EQ(v.view.coordinator().planUpdate(trimmed, {}, v.view.palette().color(QPalette::Base).rgba(), 1),
              LogUpdatePlan::incremental(999, 251));
    show(v.view, trimmed, 1);
    EXPECT_EQ(v.view.toPlainText(), shownText(trimmed));
    // One length is kept per shown line, so the trimmed ones must have left this list too.
    EXPECT_EQ(v.view.coordinator().appliedLineLengths.size(), 1000);

    show(v.view, {}, 1);
    EXPECT_EQ(v.view.toPlainText(), QString());
}

TEST(LogTextViewTest, ANewGenerationRebuildsEvenWhenTheLastLineIsShown)
{
    View v;
    const QList<LogEntry> list = entries(5);
    show(v.view, list, 1);
    // The level changed: fewer lines, the same last one.
    const QList<LogEntry> refiltered{list[1], list[4]};
    // The last entry is the very one already shown, so only the step from generation 1 to 2 tells
    // the planner that the lines before it changed.
    EXPECT_EQ(v.view.coordinator().planUpdate(refiltered, {}, v.view.palette().color(QPalette::Base).rgba(), 2),
              LogUpdatePlan::rebuild());
    show(v.view, refiltered, 2);
    EXPECT_EQ(v.view.toPlainText(), shownText(refiltered));
}

TEST(LogTextViewTest, SearchHitsAreHighlightedWithoutOverlapping)
{
    View v;
    v.view.setSearchText(QStringLiteral("aa"));
    show(v.view, {LogEntry{QUuid::createUuid(), 4, QStringLiteral("aaaa")}});
    EXPECT_EQ(highlightedFragments(*v.view.document()), 1) << "two adjacent hits form one highlighted run";
    // Each pair is start and length. The search goes on after the end of a hit, so the possible
    // match at 1 is not reported.
    EXPECT_EQ(LogTextBuild::occurrences(QStringLiteral("aaaa"), QStringLiteral("aa")),
              (QList<std::pair<int, int>>{{0, 2}, {2, 2}}));
}

TEST(LogTextViewTest, APaletteChangeRebuildsForTheNewBackground)
{
    View v;
    show(v.view, entries(3));
    QPalette light = v.view.palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    v.view.setPalette(light);
    QApplication::processEvents();
    // The hash is the `rgba()` of the base colour that the text was last built for, the same value
    // the other tests hand to `planUpdate`.
    ASSERT_TRUE(test::waitUntil([&] {
        QApplication::processEvents();
        return v.view.coordinator().appliedColorHash == QColor(Qt::white).rgba();
    }));
}

TEST(LogTextViewTest, TheViewFollowsTheEndOnlyFromTheBottomAndOnlyWhenAllowed)
{
    View v;
    QList<LogEntry> list = entries(200);
    show(v.view, list);
    QScrollBar* bar = v.view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "a rebuild scrolls to the end";

    // Far enough from the bottom that the view no longer counts as being at the end.
    bar->setValue(bar->maximum() - 20);
    const int held = bar->value();
    list += entries(5, 200);
    show(v.view, list);
    EXPECT_EQ(bar->value(), held) << "scrolled up, the place holds";

    bar->setValue(bar->maximum());
    list += entries(5, 205);
    show(v.view, list);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom, it follows";

    v.view.setShouldAutoScroll(false);
    // One step above the bottom, so that a jump to the end would change the value. Generation 3
    // after 0 then forces the rebuild path, which would scroll down if auto-scroll were allowed.
    bar->setValue(bar->maximum() - 1);
    const int still = bar->value();
    list += entries(5, 210);
    show(v.view, list, 3);
    EXPECT_EQ(bar->value(), still) << "without auto-scroll it never moves, not even on a rebuild";
}

TEST(LogTextViewTest, EveryCodeColourReachesTheContrastOnLightAndDark)
{
    for (const QColor background : {QColor(Qt::white), QColor(0x1e, 0x1e, 0x1e), QColor(0xf5, 0xf5, 0xf0)}) {
        for (int code = 30; code <= 125; ++code) {
            // Codes 30 to 37 come from the basic colours, and 38 to 125 from the cube.
            const QColor color = code <= 37 ? ANSIColors::basicColor(code) : ANSIColors::cubeColor(code);
            const QColor adjusted = ColorContrast::adjustedForContrast(color, background, LogTextBuild::minimumContrast);
            EXPECT_GE(ColorContrast::ratio(adjusted, background), LogTextBuild::minimumContrast)
                << code << " on " << background.name().toStdString();
        }
    }
    // A colour that already reads well is kept.
    EXPECT_EQ(ColorContrast::adjustedForContrast(Qt::black, Qt::white, 4.5), QColor(Qt::black));
}

} // namespace
} // namespace kelvra
