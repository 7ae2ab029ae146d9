// The terminal appearance page: what a load shows and that it writes nothing, the custom
// toggles, a theme choice, the font rows and the size limits, the App settings section
// that leads to the page, and its pictures.

#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigView.h"
#include "ApplicationLibrary/terminalappearance/FontPickerView.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationView.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationViewModel.h"
#include "ApplicationLibrary/terminalappearance/ThemePickerView.h"
#include "Library/storage/TerminalAppearancePreferences.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/TestSupport.h"
#include "tests/terminal_appearance/AppearanceTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;
using namespace kelvra::test;
using Scheme = TerminalAppearanceScheme;

namespace {

// Common prefix of the object names on the page; child() adds the rest, so "light.theme" is looked
// up as "kelvra.terminal.appearance.light.theme".
const QString kPage = QStringLiteral("kelvra.terminal.appearance.");

// Gives null when no descendant has that name and type, and the tests use this to show that a row
// is absent. The default type serves where just presence or the enabled state matters; a caller
// that names a type also checks the type.
template <typename T = QWidget>
T* child(const QWidget& page, const QString& name)
{
    return page.findChild<T*>(kPage + name);
}

// A page shown on a stack, loaded as when it comes on screen.
struct ShownPage {
    // The stack is declared first because the constructor pushes the page onto it. The page is not
    // deleted here; it is left to the stack.
    NavigationStackCompat stack { new QWidget };
    GhosttyConfigurationView* page = new GhosttyConfigurationView;

    // The size is set before showing, so layout and pictures start from 520 by 640. Processing
    // events afterwards lets the page load, and tests can read its rows as soon as the object
    // exists.
    ShownPage()
    {
        stack.resize(520, 640);
        stack.push(page);
        stack.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(GhosttyConfigurationViewModel, LoadShowsTheStoredValuesAndWritesNothing)
{
    // An empty theme name is how "custom configuration" is stored: light therefore loads with
    // custom on, while dark, with a name that is merely unknown, loads with custom off.
    SharedPreferences::tailscaleSSHGhosttyLightTheme.set(QString());
    SharedPreferences::tailscaleSSHGhosttyDarkTheme.set(QStringLiteral("Not In The Catalog"));
    // Shown as 12 below, so the fraction is cut off; rounding would give 13.
    SharedPreferences::tailscaleSSHTerminalFontSize.set(12.7);
    // Created after the values are set, so any name it collects comes from the load.
    PreferenceWrites writes;
    GhosttyConfigurationViewModel model;
    EXPECT_TRUE(model.isLoading());
    model.loadPreferences();
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.customEnabled(Scheme::light));
    // The stored name is empty, so the picker shows the light default in its place. The unknown
    // dark name is shown unchanged and not replaced by a default.
    EXPECT_EQ(model.pickerTheme(Scheme::light), QStringLiteral("Alabaster"));
    EXPECT_FALSE(model.customEnabled(Scheme::dark));
    EXPECT_EQ(model.pickerTheme(Scheme::dark), QStringLiteral("Not In The Catalog"));
    EXPECT_EQ(model.shownFontSize(), 12);
    ASSERT_TRUE(waitUntilIdle());
    // The substitutes on show, "Alabaster" and 12, must stay out of the preferences. If loading
    // wrote them back, opening the page would turn custom off and change the font size.
    EXPECT_TRUE(writes.names.isEmpty()) << writes.names.join(QLatin1Char(',')).toStdString();
}

TEST(GhosttyConfigurationViewModel, CustomToggleStoresEmptyThenTheShownName)
{
    SharedPreferences::tailscaleSSHGhosttyDarkTheme.set(QString());
    SharedPreferences::tailscaleSSHGhosttyDarkConfig.set(QStringLiteral("background = #101010"));
    GhosttyConfigurationViewModel model;
    model.loadPreferences();
    // The rest of the test starts from custom on, which follows from the empty dark theme.
    ASSERT_TRUE(model.customEnabled(Scheme::dark));
    // Off again without visiting the picker: the name the row showed for the empty key.
    await(model.customConfigurationToggled(Scheme::dark, false));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyDarkTheme.get(), QStringLiteral("Afterglow"));
    // Turning custom on clears the theme name, since the empty name is what marks it.
    await(model.customConfigurationToggled(Scheme::dark, true));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyDarkTheme.get(), QString());
    // The configuration text is kept under its own key, so switching custom off and on does not
    // lose it.
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyDarkConfig.get(), QStringLiteral("background = #101010"));
}

TEST(GhosttyConfigurationViewModel, ThemeChoiceIsStoredBeforeItIsShown)
{
    GhosttyConfigurationViewModel model;
    model.loadPreferences();
    // An empty choice is not stored as such, because that would mean custom configuration; the
    // default name takes its place.
    await(model.themeSelected(Scheme::light, QString()));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyLightTheme.get(), QStringLiteral("Alabaster"));
    auto pending = model.themeSelected(Scheme::light, QStringLiteral("Github"));
    // Once the task has ended, the preference and the name in the model must agree.
    await(std::move(pending));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyLightTheme.get(), QStringLiteral("Github"));
    EXPECT_EQ(model.pickerTheme(Scheme::light), QStringLiteral("Github"));
}

TEST(GhosttyConfigurationViewModel, FontChangesAndSizeLimits)
{
    GhosttyConfigurationViewModel model;
    model.loadPreferences();
    await(model.followThemeToggled(false));
    EXPECT_FALSE(SharedPreferences::tailscaleSSHTerminalFontFollowTheme.get());
    // For the family, unlike the theme, empty is a valid value and is stored as it is.
    await(model.fontFamilySelected(QString()));
    EXPECT_TRUE(SharedPreferences::tailscaleSSHTerminalFontFamily.get().isEmpty());
    await(model.fontFamilySelected(QStringLiteral("DejaVu Sans Mono")));
    EXPECT_EQ(model.fontFamily(), QStringLiteral("DejaVu Sans Mono"));
    // Sizes are held between 8 and 32: 99 becomes 32, and 1 and 0 become 8. NaN compares false
    // with both bounds, so an ordinary clamp would let it through; it has to end as 8.
    const struct {
        double given;
        double stored;
    } sizes[] = { { 13, 13 }, { 99, 32 }, { 1, 8 }, { 0, 8 }, { std::numeric_limits<double>::quiet_NaN(), 8 } };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.given);
        await(model.fontSizeChanged(c.given));
        EXPECT_EQ(SharedPreferences::tailscaleSSHTerminalFontSize.get(), c.stored);
    }
}

TEST(GhosttyConfigurationView, ShowsSectionsAfterLoadAndWritesNothing)
{
    SharedPreferences::tailscaleSSHGhosttyLightTheme.set(QString());
    // Begins before the page is shown and after the theme is set, so it covers the first load and
    // the one after coming back.
    PreferenceWrites writes;
    ShownPage shown;
    ASSERT_TRUE(shown.page->form());
    QStringList headers;
    // The headers are gathered in form order, so the comparison checks the sequence of the
    // sections as well as their titles.
    for (FormSection* section : shown.page->form()->sections()) {
        headers.append(section->header()->text());
    }
    EXPECT_EQ(headers, (QStringList { QStringLiteral("Light Configuration"), QStringLiteral("Dark Configuration"), QStringLiteral("Font Configuration") }));
    // Light: custom on, the theme row disabled but still naming "Alabaster", the editor link.
    EXPECT_FALSE(child(*shown.page, QStringLiteral("light.theme"))->isEnabled());
    EXPECT_EQ(child<QLabel>(*shown.page, QStringLiteral("light.themeName"))->text(), QStringLiteral("Alabaster"));
    EXPECT_TRUE(child<FormSwitch>(*shown.page, QStringLiteral("light.custom"))->isChecked());
    EXPECT_TRUE(child(*shown.page, QStringLiteral("light.editCustom")));
    // Dark: the stored default theme, no editor link. Follow theme hides the font rows.
    EXPECT_TRUE(child(*shown.page, QStringLiteral("dark.theme"))->isEnabled());
    EXPECT_EQ(child<QLabel>(*shown.page, QStringLiteral("dark.themeName"))->text(), QStringLiteral("Afterglow"));
    EXPECT_FALSE(child(*shown.page, QStringLiteral("dark.editCustom")));
    // Absent here means not created at all; a row that was merely hidden would still be found by
    // name.
    EXPECT_FALSE(child(*shown.page, QStringLiteral("fontFamily")));
    EXPECT_FALSE(child(*shown.page, QStringLiteral("fontSize")));
    // Leaving and coming back loads again, still without a write.
    shown.stack.push(new QWidget);
    shown.stack.pop();
    QApplication::processEvents();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(writes.names.isEmpty()) << writes.names.join(QLatin1Char(',')).toStdString();
}

TEST(GhosttyConfigurationView, TogglesAndPushedPages)
{
    ShownPage shown;
    PreferenceWrites writes;
    // Clicking the switch goes through its real mouse handling. The stored name is awaited first
    // and the editor row after it, since the row appears as a result of the change.
    QTest::mouseClick(child(*shown.page, QStringLiteral("dark.custom")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHGhosttyDarkTheme.get().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return child(*shown.page, QStringLiteral("dark.editCustom")) != nullptr; }));
    EXPECT_FALSE(child(*shown.page, QStringLiteral("dark.theme"))->isEnabled());

    // The lookup gives a plain QWidget, hence the cast. click() acts at once, so the pushed page
    // is already the current one on the next line.
    static_cast<QAbstractButton*>(child(*shown.page, QStringLiteral("dark.editCustom")))->click();
    auto* editor = qobject_cast<EditGhosttyConfigView*>(shown.stack.currentPage());
    ASSERT_TRUE(editor);
    // The editor must be opened for the scheme of the row it came from; the title shows the same
    // to the user.
    EXPECT_EQ(editor->model()->scheme(), Scheme::dark);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Dark Custom Configuration"));
    shown.stack.pop();

    static_cast<QAbstractButton*>(child(*shown.page, QStringLiteral("light.theme")))->click();
    auto* picker = qobject_cast<ThemePickerView*>(shown.stack.currentPage());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->scheme(), Scheme::light);
    // The picker starts from the name shown in the row, which is the default here since no light
    // theme was chosen.
    EXPECT_EQ(picker->selected(), QStringLiteral("Alabaster"));
    picker->select(QStringLiteral("Github"));
    // The choice reaches the page below through the model. The label is looked up again in each
    // check and tested for null, so the wait does not depend on one label object staying in place.
    ASSERT_TRUE(waitUntil([&] {
        const auto* name = child<QLabel>(*shown.page, QStringLiteral("light.themeName"));
        return name && name->text() == QStringLiteral("Github");
    }));
    EXPECT_EQ(SharedPreferences::tailscaleSSHGhosttyLightTheme.get(), QStringLiteral("Github"));

    QTest::mouseClick(child(*shown.page, QStringLiteral("followTheme")), Qt::LeftButton);
    // With follow theme off the font rows are created, so their appearance is the sign that the
    // change took effect.
    ASSERT_TRUE(waitUntil([&] { return child(*shown.page, QStringLiteral("fontSize")) != nullptr; }));
    // No family has been chosen yet, and the empty family is shown by this text.
    EXPECT_EQ(child<QLabel>(*shown.page, QStringLiteral("fontName"))->text(), QStringLiteral("Follow Theme"));
    auto* size = child<QSpinBox>(*shown.page, QStringLiteral("fontSize"));
    EXPECT_EQ(size->value(), 14);
    EXPECT_EQ(size->minimum(), 8);
    EXPECT_EQ(size->maximum(), 32);
    // One step takes the size from 14 to 15. The spin box counts in whole numbers while the
    // preference is a double, hence the comparison with 15.0.
    size->stepUp();
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::tailscaleSSHTerminalFontSize.get() == 15.0; }));

    static_cast<QAbstractButton*>(child(*shown.page, QStringLiteral("fontFamily")))->click();
    ASSERT_TRUE(qobject_cast<FontPickerView*>(shown.stack.currentPage()));
    EXPECT_EQ(static_cast<FontPickerView*>(shown.stack.currentPage())->selected(), QString());
    // Switching custom on and opening the editor without typing must not store a configuration
    // text.
    EXPECT_FALSE(writes.names.contains(QStringLiteral("tailscaleSSHGhosttyDarkConfig")));
}

TEST(GhosttyConfigurationView, SettingsSectionLeadsToThePage)
{
    // The section serves as the root of the stack, so its link has a stack to push the page onto.
    NavigationStackCompat stack(GhosttyConfigurationView::settingsSection(QStringLiteral("Tailscale")));
    auto* section = static_cast<FormSection*>(stack.root());
    EXPECT_EQ(section->header()->text(), QStringLiteral("Tailscale"));
    // An assertion, because the next line takes the first row.
    ASSERT_EQ(section->rows().size(), 1);
    auto* link = qobject_cast<NavigationLink*>(section->rows().first());
    ASSERT_TRUE(link);
    link->click();
    auto* page = qobject_cast<GhosttyConfigurationView*>(stack.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(stack.currentTitle(), QStringLiteral("Ghostty Configuration"));
}

TEST(GhosttyConfigurationView, Pictures)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        SCOPED_TRACE(language.toStdString());
        LanguageScope scope(language);
        // The end of the loop leaves custom on and a chosen font behind. Without these resets the
        // second language's "defaults" picture would show those values.
        SharedPreferences::tailscaleSSHGhosttyLightTheme.reset();
        SharedPreferences::tailscaleSSHTerminalFontFollowTheme.reset();
        QImage defaults;
        {
            // The inner scope closes this page before the preferences change, so the picture shows
            // the defaults alone.
            ShownPage shown;
            defaults = saveSshPicture(&shown.stack, QStringLiteral("appearance-defaults-%1").arg(language));
        }
        SharedPreferences::tailscaleSSHGhosttyLightTheme.set(QString());
        SharedPreferences::tailscaleSSHTerminalFontFollowTheme.set(false);
        SharedPreferences::tailscaleSSHTerminalFontFamily.set(QStringLiteral("DejaVu Sans Mono"));
        QImage customFont;
        {
            ShownPage shown;
            customFont = saveSshPicture(&shown.stack, QStringLiteral("appearance-custom-font-%1").arg(language));
        }
        QImage section;
        {
            // The form gives the section the surroundings it has among other settings, and the
            // lower height suits a single section.
            NavigationStackCompat withSection(groupedForm({ GhosttyConfigurationView::settingsSection(QStringLiteral("Tailscale")) }));
            withSection.resize(520, 160);
            section = saveSshPicture(&withSection, QStringLiteral("appearance-settings-section-%1").arg(language));
        }
        // Each picture is the page at the size it was shown, with text and controls on it.
        EXPECT_EQ(defaults.deviceIndependentSize().toSize(), QSize(520, 640));
        // The size is compared in device-independent units: at a scale of 2 the image has 1040 by
        // 1280 pixels and still counts as 520 by 640.
        EXPECT_EQ(customFont.deviceIndependentSize().toSize(), QSize(520, 640));
        EXPECT_EQ(section.deviceIndependentSize().toSize(), QSize(520, 160));
        // A blank or half-drawn picture would have just a few colours, so more than three shows
        // that something was painted.
        EXPECT_GT(distinctColours(defaults), 3);
        EXPECT_GT(distinctColours(section), 3);
        // The switch that is on ("Follow Theme" by default) shows in the highlight colour.
        const QRgb on = QApplication::palette().color(QPalette::Highlight).rgb();
        // Looks for one pixel of exactly this colour and stops at the first. Blended edges do not
        // match, so the highlight has to fill some area unmixed.
        const auto holds = [](const QImage& image, QRgb colour) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) == colour) {
                        return true;
                    }
                }
            }
            return false;
        };
        EXPECT_TRUE(holds(defaults, on));
        // The custom font's own rows show on the page.
        EXPECT_NE(customFont, defaults);
    }
}
