#include "ApplicationLibrary/engine/NavigationPageContent.h"

#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/EnginePageText.h"
#include "ApplicationLibrary/engine/EngineWindowSlots.h"
#include "ApplicationLibrary/engine/GroupListView.h"

#include <QLabel>

namespace kelvra {

QWidget* NavigationPageContent::placeholder(NavigationPage page)
{
    QLabel* label = centredPageText("engine.page.placeholder");
    label->setText(NavigationPages::title(page));
    return label;
}

QWidget* NavigationPageContent::contentView(NavigationPage page, ExtensionEnvironments& environments, const EngineWindowContext& context)
{
    const EngineWindowSlots& pieces = EngineWindowSlots::shared();
    const auto fromSlot = [&](const EngineWindowSlots::PageFactory& factory) {
        return factory ? factory(environments, context) : placeholder(page);
    };
    QWidget* view = nullptr;
    switch (page) {
    case NavigationPage::dashboard:
        view = fromSlot(pieces.makeDashboard);
        break;
    case NavigationPage::groups:
        view = new GroupListView(environments);
        break;
    case NavigationPage::connections:
        view = new ConnectionListView(environments);
        break;
    case NavigationPage::logs:
        view = fromSlot(pieces.makeLogs);
        break;
    case NavigationPage::tools:
        view = fromSlot(pieces.makeTools);
        break;
    case NavigationPage::settings:
        view = fromSlot(pieces.makeSettings);
        break;
    }
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setWindowTitle(NavigationPages::title(page));
    return view;
}

} // namespace kelvra
