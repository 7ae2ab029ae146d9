#pragma once
// The client side of the service's server catalog: downloads the public server list or the
// signed-in account's VPN profiles, reads the loosely typed answer into server profiles,
// and turns server profiles into the region items the interface shows. No state: the
// region manager decides which list to use and keeps it.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::KelvraProfileService {

// GET "/api/v2/servers" without a token, and "/api/v2/vpn/profiles" with the session's
// token, both through `client` with the installation id in "X-Kelvra-Install-Id".
// Every failure of the client is passed on unchanged.
QCoro::Task<QList<KelvraServerProfile>> fetchServers(KelvraApiClient& client, CancellationToken cancel = {});
QCoro::Task<QList<KelvraServerProfile>> fetchVpnProfiles(KelvraApiClient& client, QString bearerToken, CancellationToken cancel = {});

// The first of "profiles", "servers", "items", "data" that holds an array; items that do not
// read, whose id is empty or already seen, or that carry neither a link nor a usable probe
// endpoint (host and port 1 to 65535) are skipped. Answer order is kept. Never fails.
QList<KelvraServerProfile> parseServerList(const nlohmann::json& answer);

// One item: each field from the first of its keys that holds a value of an accepted type.
// Nothing when the item is no JSON object.
std::optional<KelvraServerProfile> parseServerProfile(const nlohmann::json& item);

// The region item of a profile, named in `language` from the country catalog when its
// country is known there; not yet measured and not yet available.
KelvraRegionItem regionItem(const KelvraServerProfile& profile, KelvraLanguage language);

// Items whose country code occurs more than once get " 1", " 2", … appended to their
// name in list order; nothing else changes.
QList<KelvraRegionItem> numberDuplicateCountries(QList<KelvraRegionItem> items);

} // namespace kelvra::KelvraProfileService
