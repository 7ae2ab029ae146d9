#pragma once
// Keeps across launches the region selected last (by the user or the automatic choice) and
// the id and tag of the engine profile prepared last, in the user-defaults suite
// "kelvra_region". Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"

#include <QString>

#include <optional>

namespace kelvra {
class UserDefaults;
}

namespace kelvra::KelvraRegionStorage {

inline const QString suiteName = QStringLiteral("kelvra_region");
inline const QString selectedRegionIDKey = QStringLiteral("kelvra_selected_region_id");
inline const QString selectedRegionNameKey = QStringLiteral("kelvra_selected_region_name");
inline const QString selectedRegionFlagKey = QStringLiteral("kelvra_selected_region_flag");
inline const QString preparedProfileIDKey = QStringLiteral("kelvra_prepared_profile_id");
inline const QString preparedProfileTagKey = QStringLiteral("kelvra_prepared_profile_tag");

UserDefaults& defaults();

// A placeholder for the saved region until the first region list arrives: a server of the
// saved id and name without a link, the id as its country code, the name and flag,
// checking, available.
// Nothing unless both the id and the name are saved.
std::optional<KelvraRegionItem> loadSelection();
// Writes the id, the name and the flag (removing a saved flag when the region has none).
void saveSelection(const KelvraRegionItem& region);
void savePreparedProfile(const QString& id, const QString& tag);

std::optional<QString> selectedRegionID();
std::optional<QString> preparedProfileID();

} // namespace kelvra::KelvraRegionStorage
