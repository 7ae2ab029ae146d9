#pragma once
// What the engine window hands to everything inside it (its pages, the global checks): the
// selected page, the two imports waiting for a confirmation, the dashboard cards' version
// and the settings stack's path. Each value defaults to what a page sees outside the window:
// a constant that ignores writes.

#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/ZovavuProfileContent.h"

#include <QVariantList>

#include <optional>

namespace kelvra {

class EngineWindowPages;

struct EngineWindowContext {
    KelvraBinding<NavigationPage> selection = KelvraBinding<NavigationPage>::constant(NavigationPage::dashboard);
    KelvraBinding<std::optional<ZovavuProfileContent>> importProfile
        = KelvraBinding<std::optional<ZovavuProfileContent>>::constant(std::nullopt);
    KelvraBinding<std::optional<ZovavuRemoteProfileImportLink>> importRemoteProfile
        = KelvraBinding<std::optional<ZovavuRemoteProfileImportLink>>::constant(std::nullopt);
    // Raised each time the dashboard-cards sheet closes: the cards may have changed.
    KelvraBinding<int> cardConfigurationVersion = KelvraBinding<int>::constant(0);
    // The settings stack's pushed pages (SettingsPage values); none outside the detail column.
    std::optional<KelvraBinding<QVariantList>> settingsNavigationPath;
    // The window's builder of other areas' pages; null outside the window (a dashboard shown
    // alone offers no remote server editor, a start failure there goes unexplained).
    EngineWindowPages* pages = nullptr;
};

} // namespace kelvra
