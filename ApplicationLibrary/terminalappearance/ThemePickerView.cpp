/*
 * Builds the colour theme variant of the name picker. The constructor lets setupFor() gather the
 * title, header, theme names and selection into one Setup for the NamePickerView base. pool() is
 * static since it runs while that argument is being built, before the view exists.
 */
#include "ApplicationLibrary/terminalappearance/ThemePickerView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/terminalappearance/NamePickerSections.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"

namespace kelvra {

namespace {

NamePickerView::Setup setupFor(ThemePickerView::Scheme scheme, const QString& selected, std::function<void(const QString&)> onSelect)
{
    NamePickerView::Setup setup;
    setup.title = KelvraBundleWords::standard(
        scheme == ThemePickerView::Scheme::light ? QStringLiteral("Light Theme") : QStringLiteral("Dark Theme"));
    setup.searchHeader = KelvraBundleWords::standard(QStringLiteral("Themes"));
    setup.pool = ThemePickerView::pool(scheme);
    setup.selected = selected;
    setup.onSelect = std::move(onSelect);
    return setup;
}

} // namespace

ThemePickerView::ThemePickerView(Scheme scheme, const QString& selected, std::function<void(const QString&)> onSelect, QWidget* parent)
    : NamePickerView(setupFor(scheme, selected, std::move(onSelect)), QStringLiteral("kelvra.terminal.themePicker"), parent)
    , m_scheme(scheme)
{
}

QStringList ThemePickerView::pool(Scheme scheme)
{
    const bool wantDark = scheme == Scheme::dark;
    QStringList names;
    for (const GhosttyThemeDefinition& theme : GhosttyThemeCatalog::allThemes()) {
        // Each theme lands in exactly one of the two pools, as isDark() has to equal the wanted
        // darkness.
        if (theme.isDark() == wantDark) {
            names.append(theme.name);
        }
    }
    return NamePickerSections::sorted(names);
}

} // namespace kelvra
