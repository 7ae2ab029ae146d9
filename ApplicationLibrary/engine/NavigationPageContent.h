#pragma once
// The page content builder: the view the engine window's detail column shows for a page,
// made anew each time the page is chosen (so whatever a page keeps is freed with it) and
// filling the whole column. The groups, connections and log pages are built here; the others
// come from the window's EngineWindowPages.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "ApplicationLibrary/engine/NavigationPage.h"

class QWidget;

namespace kelvra {

class EngineWindowPages;
class ExtensionEnvironments;

class NavigationPageContent {
public:
    NavigationPageContent() = delete;

    static QWidget* contentView(NavigationPage page, ExtensionEnvironments& environments, EngineWindowPages& pages,
                                const EngineWindowContext& context);
};

} // namespace kelvra
