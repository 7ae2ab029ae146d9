/*
 * Turns a page choice into a new widget, either constructed directly or requested from the
 * window's page factory, then gives it the same size policy and a translated title. Only the
 * dashboard is handed the window context.
 */
#include "ApplicationLibrary/engine/NavigationPageContent.h"

#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/EngineWindowPages.h"
#include "ApplicationLibrary/engine/GroupListView.h"
#include "ApplicationLibrary/engine/LogView.h"

#include <QWidget>

namespace kelvra {

// LogView gets no parent here, so the caller must take the returned widget over. The page must be
// a declared enumerator and the factory must return a widget, as the result is used unchecked.
QWidget* NavigationPageContent::contentView(NavigationPage page, ExtensionEnvironments& environments, EngineWindowPages& pages,
                                            const EngineWindowContext& context)
{
    QWidget* view = nullptr;
    switch (page) {
    case NavigationPage::dashboard:
        view = pages.makeDashboard(environments, context);
        break;
    case NavigationPage::groups:
        view = new GroupListView(environments);
        break;
    case NavigationPage::connections:
        view = new ConnectionListView(environments);
        break;
    case NavigationPage::logs:
        view = new LogView(environments);
        break;
    case NavigationPage::tools:
        view = pages.makeTools(environments);
        break;
    case NavigationPage::settings:
        view = pages.makeSettings(environments);
        break;
    }
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setWindowTitle(NavigationPages::title(page));
    return view;
}

} // namespace kelvra
