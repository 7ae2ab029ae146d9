#pragma once
// The region manager's list of servers and where it comes from: the account's VPN profiles
// while signed in (kept in the catalog cache file), else the public catalog; when that
// fails, the cache file (only while nothing is in memory), the public catalog or what is
// already in memory. It also turns the servers into the region items of one language, and
// publishes how the region manager's loads of it fare: whether one runs, why the last one
// failed, and whether the servers came from a fallback. Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraAccountStore;
class KelvraApiClient;

class KelvraRegionList : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool usingCachedProfiles READ usingCachedProfiles NOTIFY usingCachedProfilesChanged)

public:
    KelvraRegionList(KelvraAccountStore& account, KelvraApiClient& client, QObject* parent = nullptr);

    // A load runs.
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool value);
    // Why the last load found no servers to show.
    const std::optional<QString>& loadError() const { return m_loadError; }
    void setLoadError(std::optional<QString> value);
    // The servers came from a fallback, not from the primary source.
    bool usingCachedProfiles() const { return m_usingCachedProfiles; }
    void setUsingCachedProfiles(bool value);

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
    // Sends the primary source's request now, for the next fetch: the start-up's first load
    // waits for the installed profile's check first, and the answer need not wait with it.
    // The next fetch takes it while the account is still the one it was asked for (it is
    // not cancelled with that fetch); else it is dropped.
    void fetchAhead();
    // The public catalog; throws the client's errors.
    QCoro::Task<QList<KelvraServerProfile>> fetchPublicCatalog(CancellationToken cancellation);
    // While nothing is in memory, the cache file's servers become the list (logging
    // "regions_restored source=catalog_cache"); true when they did.
    bool restoreFromCache();

    // The region items of the servers named in `language`, numbered where a country
    // repeats. A server keeps the measurement of the item of `previous` with its id (a later
    // one wins); any other starts checking.
    QList<KelvraRegionItem> regions(const QList<KelvraRegionItem>& previous, KelvraLanguage language) const;
    // The two steps of regions(): the items of `servers`, all checking (a function of its
    // arguments alone, so a large list is made on a worker thread), and `items` with the
    // measurements of `previous`.
    static QList<KelvraRegionItem> items(const QList<KelvraServerProfile>& servers, KelvraLanguage language);
    static QList<KelvraRegionItem> withMeasurements(QList<KelvraRegionItem> items, const QList<KelvraRegionItem>& previous);

Q_SIGNALS:
    void isLoadingChanged();
    void loadErrorChanged();
    void usingCachedProfilesChanged();

private:
    struct FetchedAhead {
        QUuid accountGeneration;
        QCoro::Task<QList<KelvraServerProfile>> answer;
    };

    KelvraAccountStore& m_account;
    KelvraApiClient& m_client;
    QList<KelvraServerProfile> m_profiles;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_usingCachedProfiles = false;
    std::optional<FetchedAhead> m_ahead;
};

} // namespace kelvra
