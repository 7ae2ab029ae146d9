#pragma once
// The page content builder: the view the engine window's detail column shows for a page,
// made anew each time the page is chosen (so whatever a page keeps is freed with it) and
// filling the whole column. The groups and connections pages are built here; the others come
// from their areas' slots (EngineWindowSlots), or show their title until those are filled.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "ApplicationLibrary/engine/NavigationPage.h"

class QWidget;

namespace kelvra {

class ExtensionEnvironments;

class NavigationPageContent {
public:
    NavigationPageContent() = delete;

    static QWidget* contentView(NavigationPage page, ExtensionEnvironments& environments, const EngineWindowContext& context);
    // The stand-in of a page whose area has not filled its slot: its title alone.
    static QWidget* placeholder(NavigationPage page);
};

} // namespace kelvra
