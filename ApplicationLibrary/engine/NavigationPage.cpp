/*
 * Maps each page to its fixed texts through a table indexed by the page's raw value, and lists,
 * parses and filters pages. Numbers from outside go through fromRawValue, whose range check the
 * table lookup itself lacks. English titles serve as lookup keys for the translated ones.
 */
#include "ApplicationLibrary/engine/NavigationPage.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra::NavigationPages {
namespace {

// The name must be lower case, since fromScreenshotName lowers its input before comparing. Texts
// are read as Latin-1.
struct PageText {
    const char* name;
    const char* title;
    const char* symbol;
};

// In raw-value order.
constexpr PageText kPages[] = {
    { "dashboard", "Dashboard", "text.and.command.macwindow" },
    { "groups", "Groups", "rectangle.3.group.fill" },
    { "connections", "Connections", "list.bullet.rectangle.portrait.fill" },
    { "logs", "Logs", "list.bullet.rectangle" },
    { "tools", "Tools", "terminal" },
    { "settings", "Settings", "gear.circle.fill" },
};

// Unchecked index: a page added to the enum needs its row at the same position.
const PageText& textOf(NavigationPage page) { return kPages[int(page)]; }

} // namespace

const QList<NavigationPage>& allCases()
{
    static const QList<NavigationPage> pages { NavigationPage::dashboard, NavigationPage::groups, NavigationPage::connections,
        NavigationPage::logs, NavigationPage::tools, NavigationPage::settings };
    return pages;
}

const QList<NavigationPage>& toolPages()
{
    static const QList<NavigationPage> pages { NavigationPage::logs, NavigationPage::tools, NavigationPage::settings };
    return pages;
}

std::optional<NavigationPage> fromRawValue(int raw)
{
    // The bounds are the first and last enumerators, so -1 and 6 give none; this relies on
    // numbering without gaps.
    if (raw < int(NavigationPage::dashboard) || raw > int(NavigationPage::settings)) {
        return std::nullopt;
    }
    return NavigationPage(raw);
}

std::optional<NavigationPage> fromScreenshotName(const QString& name)
{
    // " Logs " becomes "logs" and matches, while "3" matches no name.
    const QString wanted = name.trimmed().toLower();
    for (NavigationPage page : allCases()) {
        if (wanted == QLatin1String(textOf(page).name)) {
            return page;
        }
    }
    return std::nullopt;
}

QString englishTitle(NavigationPage page) { return QString::fromLatin1(textOf(page).title); }

QString title(NavigationPage page) { return KelvraBundleWords::standard(englishTitle(page)); }

QString symbol(NavigationPage page) { return QString::fromLatin1(textOf(page).symbol); }

bool isAvailable(NavigationPage page, std::optional<TunnelStatus> profileStatus)
{
    if (page != NavigationPage::groups && page != NavigationPage::connections) {
        return true;
    }
    // Having no profile status counts as unavailable, the same as a status outside these two.
    return profileStatus && (*profileStatus == TunnelStatus::connected || *profileStatus == TunnelStatus::reasserting);
}

} // namespace kelvra::NavigationPages
