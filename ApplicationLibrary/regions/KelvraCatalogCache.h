#pragma once
// The account's last list of VPN profiles on disk ("kelvra_catalog.json" in the shared
// directory), so the regions can still be shown while the service cannot be reached. The
// file is bound to the tunnel state's owner id: without one it is neither read nor
// written, and a file saved for another owner, too old or altered does not load and is
// deleted. Nothing is ever reported: an unreadable file counts as none, and a failed save
// leaves no file. Main thread.

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra::KelvraCatalogCache {

// Absent when the shared directory cannot be resolved.
std::optional<QString> path();

std::optional<QList<KelvraServerProfile>> load();

// Writes nothing for an empty list or without an owner id. `protect` gives the written
// file the product's protection (KelvraProtectedFile::protect unless a test passes another).
void save(const QList<KelvraServerProfile>& profiles);
void save(const QList<KelvraServerProfile>& profiles, const std::function<void(const QString&)>& protect);

// Removes the file; a missing file or a failure is ignored.
void remove();

} // namespace kelvra::KelvraCatalogCache
