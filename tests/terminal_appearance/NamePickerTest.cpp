// The theme and font pickers: their pools, the sections by initial, the search, the check
// mark and a choice, which is handed over once and closes the picker.

#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/terminalappearance/FontPickerView.h"
#include "ApplicationLibrary/terminalappearance/NamePickerSections.h"
#include "ApplicationLibrary/terminalappearance/ThemePickerView.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/terminal_appearance/AppearanceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using Section = NamePickerSections::Section;

namespace {

// Builds pickers from fixed or catalog pools, changes their search text or clicks a row, and
// compares what their forms then hold with literal lists. The helpers flatten a picker's form into
// buttons, names, section headers and checked names. Tests read the form again after a search
// change instead of keeping row pointers from before it. Tests that need a choice to close the
// picker push it on a navigation stack, where depth 0 means that the pushed page is gone. The last
// test draws the pickers in every render language at one fixed window size.
QList<QAbstractButton*> rows(const NamePickerView& picker)
{
    QList<QAbstractButton*> found;
    for (FormSection* section : picker.form()->sections()) {
        for (QWidget* row : section->rows()) {
            // The cast gives null for a row that is not a button, so plain widgets in a section
            // are left out of the list.
            if (auto* button = qobject_cast<QAbstractButton*>(row)) {
                found.append(button);
            }
        }
    }
    return found;
}

// A button without a "name" property would read as an empty string, the same as the font picker's
// row for following the theme.
QStringList rowNames(const NamePickerView& picker)
{
    QStringList names;
    for (QAbstractButton* row : rows(picker)) {
        names.append(row->property("name").toString());
    }
    return names;
}

// A section without a header still adds an empty entry, so the list has one item per section and
// its positions match the form's order.
QStringList headers(const NamePickerView& picker)
{
    QStringList found;
    for (FormSection* section : picker.form()->sections()) {
        found.append(section->header() ? section->header()->text() : QString());
    }
    return found;
}

// An empty list means that no row is marked, while a list holding one empty string means that the
// row with the empty name is marked. The font picker tests rely on that difference.
QStringList checkedNames(const NamePickerView& picker)
{
    QStringList names;
    for (QAbstractButton* row : rows(picker)) {
        if (row->findChild<QLabel*>(picker.objectName() + QStringLiteral(".checkmark"))) {
            names.append(row->property("name").toString());
        }
    }
    return names;
}

// Keeps the picture of the stack showing `picker` and checks what it must show: the window's
// size, the search field and the first rows drawn inside it, only rows that match the
// search, and the current name's check mark when its row is in view.
void expectPickerPicture(NavigationStackCompat& stack, const NamePickerView& picker, const QString& name, const QString& current)
{
    SCOPED_TRACE(name.toStdString());
    const QImage picture = saveSshPicture(&stack, name);
    QWidget* window = stack.window();
    // The picture is measured in device pixels and the window in logical ones: at a ratio of 2, a
    // window of 420 by 560 must give 840 by 1120.
    ASSERT_EQ(picture.size(), window->size() * window->devicePixelRatio());
    EXPECT_EQ(window->size(), QSize(420, 560));
    const auto areaOf = [window](const QWidget* part) { return areaIn(*window, *part); };
    ASSERT_TRUE(picker.searchField()->isVisible());
    EXPECT_TRUE(picture.rect().contains(areaOf(picker.searchField())));
    EXPECT_TRUE(isDrawn(picture, areaOf(picker.searchField())));
    const QList<QAbstractButton*> shown = rows(picker);
    // A fatal failure returns from this helper alone, so the calling test goes on to its next
    // picture.
    ASSERT_FALSE(shown.isEmpty()) << "an empty picker";
    const QString search = picker.searchField()->text();
    int inView = 0;
    for (QAbstractButton* row : shown) {
        const QString rowName = row->property("name").toString();
        EXPECT_TRUE(search.isEmpty() || rowName.contains(search, Qt::CaseInsensitive)) << rowName.toStdString();
        const QRect area = areaOf(row) & picture.rect();
        // A row cut by the edge is skipped, because its clipped height is smaller than its own. At
        // a ratio of 1, a row 40 high that starts at 540 in a picture 560 high keeps 20 and does
        // not count.
        if (row->isVisible() && area.height() == row->height()) {
            EXPECT_TRUE(isDrawn(picture, area)) << rowName.toStdString();
            ++inView;
        }
        if (rowName == current && area.height() == row->height()) {
            const auto* mark = row->findChild<QLabel*>(picker.objectName() + QStringLiteral(".checkmark"));
            ASSERT_NE(mark, nullptr) << "the current name carries no check mark";
            EXPECT_TRUE(isDrawn(picture, areaOf(mark) & picture.rect()));
        }
    }
    // Without this count the loop could pass with every row out of view and nothing looked at.
    EXPECT_GT(inView, 0);
}

} // namespace

TEST(NamePickerSections, GroupsByInitial)
{
    // "Ayu" stands before "ayu" in the input, so the check on their order below holds only if the
    // sort is stable.
    const QStringList pool = NamePickerSections::sorted({ QStringLiteral("zenburn"), QStringLiteral("3024 Night"),
        QStringLiteral("Ayu"), QStringLiteral("ayu Mirage"), QStringLiteral("+Plus"), QStringLiteral("Éclair"),
        QStringLiteral("ayu"), QStringLiteral("Zen"), QString() });
    // Case-insensitive order; "Ayu" and "ayu" compare equal and keep their order.
    EXPECT_EQ(pool.indexOf(QStringLiteral("Ayu")) + 1, pool.indexOf(QStringLiteral("ayu")));
    const QList<Section> sections = NamePickerSections::grouped(pool);
    QStringList keys;
    for (const Section& section : sections) {
        keys.append(section.key);
    }
    // An empty name, a sign and a digit all fall under "#". "É" is not folded into an "E" section;
    // it gets its own, after "Z".
    EXPECT_EQ(keys, (QStringList { QStringLiteral("#"), QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("É") }));
    EXPECT_EQ(sections[0].names.size(), 3); // "", "+Plus", "3024 Night"
    EXPECT_EQ(sections[1].names, (QStringList { QStringLiteral("Ayu"), QStringLiteral("ayu"), QStringLiteral("ayu Mirage") }));
    EXPECT_EQ(sections[2].names, (QStringList { QStringLiteral("Zen"), QStringLiteral("zenburn") }));
    // An upper-cased initial may be longer than one character.
    EXPECT_EQ(NamePickerSections::key(QStringLiteral("ßeta")), QStringLiteral("SS"));
    // This letter takes two UTF-16 units in a QString, so a key cut after the first unit would be
    // half a character.
    EXPECT_EQ(NamePickerSections::key(QStringLiteral("𝒜lpha")), QStringLiteral("𝒜"));
}

TEST(NamePickerSections, SearchIgnoresCaseAndKeepsOrder)
{
    const QStringList pool { QStringLiteral("Tokyo Night"), QStringLiteral("tomorrow"), QStringLiteral("Nord") };
    EXPECT_EQ(NamePickerSections::filtered(pool, QStringLiteral("TO")), (QStringList { QStringLiteral("Tokyo Night"), QStringLiteral("tomorrow") }));
    // The search text is not trimmed: a single space is looked for as it is, and "Tokyo Night" is
    // the one name that has it.
    EXPECT_EQ(NamePickerSections::filtered(pool, QStringLiteral(" ")), (QStringList { QStringLiteral("Tokyo Night") }));
    EXPECT_TRUE(NamePickerSections::filtered(pool, QStringLiteral("xyz")).isEmpty());
}

TEST(ThemePicker, PoolsMatchTheirDarkness)
{
    const QStringList dark = ThemePickerView::pool(ThemePickerView::Scheme::dark);
    const QStringList light = ThemePickerView::pool(ThemePickerView::Scheme::light);
    // The darkness checks below keep a name from being in both pools, so with no name listed
    // twice, equal totals mean that no catalog theme is left out.
    EXPECT_EQ(dark.size() + light.size(), qsizetype(GhosttyThemeCatalog::allThemes().size()));
    for (const QString& name : dark) {
        ASSERT_TRUE(GhosttyThemeCatalog::theme(name)->isDark()) << name.toStdString();
    }
    for (const QString& name : light) {
        ASSERT_FALSE(GhosttyThemeCatalog::theme(name)->isDark()) << name.toStdString();
    }
    EXPECT_TRUE(dark.contains(QStringLiteral("Afterglow")));
    EXPECT_TRUE(light.contains(QStringLiteral("Alabaster")));
}

TEST(ThemePicker, SectionsSearchAndChoice)
{
    NavigationStackCompat stack(new QWidget);
    QStringList chosen;
    // The callback appends rather than assigns, so a choice reported twice would show as two
    // entries.
    auto* picker = new ThemePickerView(ThemePickerView::Scheme::dark, QStringLiteral("Afterglow"),
        [&chosen](const QString& name) { chosen.append(name); });
    stack.push(picker);
    stack.resize(420, 640);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Dark Theme"));
    const QStringList keys = headers(*picker);
    EXPECT_EQ(keys.first(), QStringLiteral("#"));
    // With "#" at 0, a missing "A" would give -1 and fail, so this also checks that the "A"
    // section exists.
    EXPECT_LT(keys.indexOf(QStringLiteral("#")), keys.indexOf(QStringLiteral("A")));
    EXPECT_EQ(checkedNames(*picker), QStringList { QStringLiteral("Afterglow") });

    picker->searchField()->setText(QStringLiteral("GLOW"));
    // Any search text replaces the sections by initial with a single one, which stays even when no
    // name matches, as the next search shows.
    EXPECT_EQ(headers(*picker), QStringList { QStringLiteral("Themes") });
    EXPECT_TRUE(rowNames(*picker).contains(QStringLiteral("Afterglow")));
    picker->searchField()->setText(QStringLiteral("no theme is called this"));
    EXPECT_EQ(headers(*picker), QStringList { QStringLiteral("Themes") });
    EXPECT_TRUE(rowNames(*picker).isEmpty());
    picker->searchField()->clear();
    EXPECT_EQ(headers(*picker), keys);

    QAbstractButton* dracula = nullptr;
    for (QAbstractButton* row : rows(*picker)) {
        if (row->property("name").toString() == QStringLiteral("Dracula")) {
            dracula = row;
        }
    }
    ASSERT_TRUE(dracula);
    // The QPointer turns null when the picker is destroyed, so it can be asked after the click,
    // when the raw pointer may no longer be used.
    QPointer<ThemePickerView> alive(picker);
    dracula->click();
    EXPECT_EQ(chosen, QStringList { QStringLiteral("Dracula") });
    EXPECT_EQ(stack.depth(), 0);
    // A deferred deletion waits for an event loop, which this test does not run itself, so the
    // pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// "Afterglow" is a dark theme and so has no row among the light ones. The picker must accept such
// a name and mark no other row in its place.
TEST(ThemePicker, ASelectedNameOutsideThePoolMarksNothing)
{
    ThemePickerView light(ThemePickerView::Scheme::light, QStringLiteral("Afterglow"), [](const QString&) {});
    EXPECT_TRUE(checkedNames(light).isEmpty());
}

TEST(FontPicker, InstalledFamiliesAreFixedPitchAndUnique)
{
    const QStringList families = FontPickerView::monospacedFontFamilies();
    EXPECT_EQ(QSet<QString>(families.cbegin(), families.cend()).size(), families.size());
    for (const QString& family : families) {
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    }
    // The second "mono" is an exact repeat and is dropped, but "Mono" differs in case and stays.
    // The two compare equal when sorted, so they keep their input order after "Aa".
    EXPECT_EQ(FontPickerView::familyPool({ QStringLiteral("mono"), QStringLiteral("Mono"), QStringLiteral("mono"), QStringLiteral("Aa") }),
        (QStringList { QStringLiteral("Aa"), QStringLiteral("mono"), QStringLiteral("Mono") }));
}

TEST(FontPicker, FollowThemeRowAndSections)
{
    NavigationStackCompat stack(new QWidget);
    QStringList chosen;
    auto* picker = new FontPickerView(QString(), [&chosen](const QString& name) { chosen.append(name); },
        QStringList { QStringLiteral("Noto Sans Mono"), QStringLiteral("1 Mono"), QStringLiteral("courier") });
    stack.push(picker);
    // The first section has no header and holds the row for following the theme. The families
    // follow by initial: "1 Mono" under "#", "courier" under "C" and "Noto Sans Mono" under "N".
    EXPECT_EQ(headers(*picker), (QStringList { QString(), QStringLiteral("#"), QStringLiteral("C"), QStringLiteral("N") }));
    EXPECT_EQ(rowNames(*picker).first(), QString());
    EXPECT_EQ(checkedNames(*picker), QStringList { QString() });

    picker->searchField()->setText(QStringLiteral("MONO"));
    EXPECT_EQ(headers(*picker), QStringList { QStringLiteral("Fonts") });
    // The row with the empty name is absent during a search, so it has to be looked up after the
    // search is cleared.
    EXPECT_EQ(rowNames(*picker), (QStringList { QStringLiteral("1 Mono"), QStringLiteral("Noto Sans Mono") }));
    picker->searchField()->clear();

    rows(*picker).first()->click();
    EXPECT_EQ(chosen, QStringList { QString() });
    EXPECT_EQ(stack.depth(), 0);
}

// The row for following the theme stays unmarked as well: the current name is not empty, merely
// absent from the pool, and the picker does not fall back to that row.
TEST(FontPicker, NoFixedPitchFontsLeavesFollowThemeOnly)
{
    FontPickerView picker(QStringLiteral("Missing Mono"), [](const QString&) {}, QStringList());
    EXPECT_EQ(headers(picker), QStringList { QString() });
    EXPECT_TRUE(checkedNames(picker).isEmpty());
}

TEST(Pickers, Pictures)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        // The scope comes before the stacks, so the pages are built, drawn and destroyed while
        // this language is set.
        LanguageScope scope(language);
        for (const auto scheme : { ThemePickerView::Scheme::light, ThemePickerView::Scheme::dark }) {
            NavigationStackCompat stack(new QWidget);
            const bool light = scheme == ThemePickerView::Scheme::light;
            const QString current = light ? QStringLiteral("Alabaster") : QStringLiteral("Afterglow");
            stack.push(new ThemePickerView(scheme, current, [](const QString&) {}));
            stack.resize(420, 560);
            auto* picker = static_cast<ThemePickerView*>(stack.currentPage());
            expectPickerPicture(stack, *picker, QStringLiteral("theme-picker-%1-%2").arg(light ? QStringLiteral("light") : QStringLiteral("dark"), language), current);
            picker->searchField()->setText(QStringLiteral("night"));
            // Neither "Alabaster" nor "Afterglow" contains "night", so the check mark is not
            // looked at in this picture.
            expectPickerPicture(
                stack, *picker, QStringLiteral("theme-picker-search-%1-%2").arg(light ? QStringLiteral("light") : QStringLiteral("dark"), language), current);
        }
        NavigationStackCompat stack(new QWidget);
        stack.push(new FontPickerView(QString(), [](const QString&) {}));
        stack.resize(420, 560);
        auto* fonts = static_cast<FontPickerView*>(stack.currentPage());
        // The empty name is "follow the theme", the first row.
        expectPickerPicture(stack, *fonts, QStringLiteral("font-picker-%1").arg(language), QString());
        // At least one family in the pool must have "mono" in its name, or the helper fails on an
        // empty picker.
        fonts->searchField()->setText(QStringLiteral("mono"));
        expectPickerPicture(stack, *fonts, QStringLiteral("font-picker-search-%1").arg(language), QString());
    }
}
