#pragma once
// The region manager's list of servers and where it comes from: the account's VPN profiles
// while signed in (kept in the catalog cache file), else the public catalog; when that
// fails, the cache file (only while nothing is in memory), the public catalog or what is
// already in memory. It also turns the servers into the region items of one language.
// Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>

namespace kelvra {

class KelvraAccountStore;
class KelvraApiClient;

class KelvraRegionList {
public:
    KelvraRegionList(KelvraAccountStore& account, KelvraApiClient& client);

    const QList<KelvraServerProfile>& profiles() const { return m_profiles; }
    bool isEmpty() const { return m_profiles.isEmpty(); }
    // Some server's link can be connected.
    bool hasConnectableProfile() const;
    void replace(QList<KelvraServerProfile> profiles) { m_profiles = std::move(profiles); }
    void clear() { m_profiles.clear(); }

    // The primary source: the signed-in account's VPN profiles, saved to the cache file
    // (an empty list fails with KelvraRegionError::subscriptionProfilesEmpty), else the
    // public catalog. Throws the client's errors, or CancelledError when the account
    // changed meanwhile.
    QCoro::Task<QList<KelvraServerProfile>> fetch(CancellationToken cancellation);
    // The public catalog; throws the client's errors.
    QCoro::Task<QList<KelvraServerProfile>> fetchPublicCatalog(CancellationToken cancellation);
    // While nothing is in memory, the cache file's servers become the list (logging
    // "regions_restored source=catalog_cache"); true when they did.
    bool restoreFromCache();

    // The region items of the servers named in `language`, numbered where a country
    // repeats. A server keeps the measurement of the item of `previous` with its id (a later
    // one wins); any other starts checking.
    QList<KelvraRegionItem> regions(const QList<KelvraRegionItem>& previous, KelvraLanguage language) const;

private:
    KelvraAccountStore& m_account;
    KelvraApiClient& m_client;
    QList<KelvraServerProfile> m_profiles;
};

} // namespace kelvra
