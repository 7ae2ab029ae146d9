/*
 * Stores the last region and the last prepared profile as plain strings in one user-defaults
 * suite. Saving a region keeps its id, name and optional flag, and loading builds a reduced region
 * from them, so its link and measurements are not carried over.
 */
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"

#include "Library/storage/UserDefaults.h"

namespace kelvra::KelvraRegionStorage {

UserDefaults& defaults() { return UserDefaults::suite(suiteName); }

std::optional<KelvraRegionItem> loadSelection()
{
    const std::optional<QString> id = defaults().string(selectedRegionIDKey);
    const std::optional<QString> name = defaults().string(selectedRegionNameKey);
    // The flag is not part of this check, so a region saved without one still loads.
    if (!id || !name) {
        return std::nullopt;
    }
    KelvraRegionItem region;
    region.server.id = *id;
    region.server.countryName = *name;
    region.countryCode = *id;
    region.countryName = *name;
    region.flagEmoji = defaults().string(selectedRegionFlagKey);
    region.quality = KelvraConnectionQuality::checking;
    region.available = true;
    return region;
}

void saveSelection(const KelvraRegionItem& region)
{
    defaults().set(selectedRegionIDKey, region.server.id);
    defaults().set(selectedRegionNameKey, region.countryName);
    // Without the removal, a flag left by an earlier region would be loaded together with this
    // region's id and name.
    if (region.flagEmoji) {
        defaults().set(selectedRegionFlagKey, *region.flagEmoji);
    } else {
        defaults().remove(selectedRegionFlagKey);
    }
}

void savePreparedProfile(const QString& id, const QString& tag)
{
    defaults().set(preparedProfileIDKey, id);
    defaults().set(preparedProfileTagKey, tag);
}

std::optional<QString> selectedRegionID() { return defaults().string(selectedRegionIDKey); }

std::optional<QString> preparedProfileID() { return defaults().string(preparedProfileIDKey); }

} // namespace kelvra::KelvraRegionStorage
