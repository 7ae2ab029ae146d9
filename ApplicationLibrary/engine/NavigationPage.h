#pragma once
// The pages of the engine window: what the sidebar selects, what the window's model holds as
// its selection and what the detail column shows. The numbers are the pages' raw values.

#include "Library/tunnel/TunnelStatus.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

namespace NavigationPageType {
Q_NAMESPACE

enum class NavigationPage : int {
    dashboard = 0,
    groups = 1,
    connections = 2,
    logs = 3,
    tools = 4,
    settings = 5,
};
Q_ENUM_NS(NavigationPage)

} // namespace NavigationPageType

using NavigationPageType::NavigationPage;

namespace NavigationPages {

// Every page in sidebar order.
const QList<NavigationPage>& allCases();
// The pages listed below the sidebar's Dashboard section: logs, tools, settings.
const QList<NavigationPage>& toolPages();

// The page of a raw value; none outside 0 to 5.
std::optional<NavigationPage> fromRawValue(int raw);
// A page named from outside the program (SCREENSHOT_PAGE): the case name, any letter case,
// surrounding white space ignored; digits and other words name no page.
std::optional<NavigationPage> fromScreenshotName(const QString& name);

// The English title, the key of the page's words.
QString englishTitle(NavigationPage page);
// The title in the system's language.
QString title(NavigationPage page);
// The symbol of the page's label (a KelvraIcons name).
QString symbol(NavigationPage page);

// Whether the page can be offered: groups and connections only for a loaded profile that is
// connected or reasserting (`profileStatus` none: no profile is loaded), the others always.
bool isAvailable(NavigationPage page, std::optional<TunnelStatus> profileStatus);

} // namespace NavigationPages

} // namespace kelvra
