/*
 * Obtains the servers, holds them in memory and turns them into region items. A fetch only returns
 * its list; the caller puts it in place with replace(), while restoreFromCache() fills the memory
 * itself from what a signed-in fetch saved. From there regions() builds fresh items and copies
 * earlier measurements onto them by server id.
 */
#include "ApplicationLibrary/regions/KelvraRegionList.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileService.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionError.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "Library/core/CancelledError.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace kelvra {

using namespace KelvraRegionJournal;

KelvraRegionList::KelvraRegionList(KelvraAccountStore& account, KelvraApiClient& client, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_client(client)
{
}

// The value is stored before the signal, so a slot that reads it back gets the new one; an equal
// value emits nothing. The two setters below work the same way.
void KelvraRegionList::setIsLoading(bool value)
{
    if (m_isLoading != value) {
        m_isLoading = value;
        Q_EMIT isLoadingChanged();
    }
}

void KelvraRegionList::setLoadError(std::optional<QString> value)
{
    if (m_loadError != value) {
        m_loadError = std::move(value);
        Q_EMIT loadErrorChanged();
    }
}

void KelvraRegionList::setUsingCachedProfiles(bool value)
{
    if (m_usingCachedProfiles != value) {
        m_usingCachedProfiles = value;
        Q_EMIT usingCachedProfilesChanged();
    }
}

bool KelvraRegionList::hasConnectableProfile() const
{
    return std::any_of(m_profiles.begin(), m_profiles.end(),
        [](const KelvraServerProfile& server) { return isConnectableVlessUri(server.vlessUri); });
}

// A QCoro task starts when it is called, so the request goes out here, not at the later co_await.
// A second call for the same account before any fetch waits on the first answer instead of sending
// another request, since fetch() takes m_ahead itself.
void KelvraRegionList::fetchAhead() { m_ahead = FetchedAhead { m_account.generation(), fetch(CancellationToken()) }; }

QCoro::Task<QList<KelvraServerProfile>> KelvraRegionList::fetch(CancellationToken cancellation)
{
    // The exchange empties the slot before any wait, so an answer is used once at most and one for
    // another account is dropped. If the request sent ahead failed, its error is thrown from here
    // without a second try.
    if (std::optional<FetchedAhead> ahead = std::exchange(m_ahead, std::nullopt)) {
        if (ahead->accountGeneration == m_account.generation()) {
            co_return co_await std::move(ahead->answer);
        }
    }
    if (!m_account.session() || m_account.session()->token.isEmpty()) {
        co_return co_await KelvraProfileService::fetchServers(m_client, cancellation);
    }
    const QUuid accountGeneration = m_account.generation();
    // The list goes with its manager, which may go while the request is out; the account
    // store is all this needs afterwards.
    const QPointer<KelvraAccountStore> account(&m_account);
    QList<KelvraServerProfile> profiles = co_await KelvraProfileService::fetchVpnProfiles(m_client, m_account.session()->token, cancellation);
    if (!account) {
        throw CancelledError();
    }
    // Checked before the empty test and the save, so a former account's list is neither reported
    // as empty nor written to the cache.
    account->ensureCurrent(accountGeneration, cancellation);
    // Throwing ahead of the save leaves the cache file as it was.
    if (profiles.isEmpty()) {
        throw KelvraRegionError::subscriptionProfilesEmpty();
    }
    KelvraCatalogCache::save(profiles);
    co_return profiles;
}

QCoro::Task<QList<KelvraServerProfile>> KelvraRegionList::fetchPublicCatalog(CancellationToken cancellation)
{
    // Unlike the account's profiles, this list is not saved to the cache file here.
    co_return co_await KelvraProfileService::fetchServers(m_client, cancellation);
}

bool KelvraRegionList::restoreFromCache()
{
    if (!m_profiles.isEmpty()) {
        return false;
    }
    std::optional<QList<KelvraServerProfile>> cached = KelvraCatalogCache::load();
    if (!cached) {
        return false;
    }
    m_profiles = std::move(*cached);
    logProfile(QStringLiteral("regions_restored source=catalog_cache count=%1").arg(m_profiles.size()));
    return true;
}

QList<KelvraRegionItem> KelvraRegionList::regions(const QList<KelvraRegionItem>& previous, KelvraLanguage language) const
{
    return withMeasurements(items(m_profiles, language), previous);
}

QList<KelvraRegionItem> KelvraRegionList::items(const QList<KelvraServerProfile>& servers, KelvraLanguage language)
{
    QList<KelvraRegionItem> made;
    made.reserve(servers.size());
    for (const KelvraServerProfile& server : servers) {
        KelvraRegionItem item = KelvraProfileService::regionItem(server, language);
        item.quality = KelvraConnectionQuality::checking;
        item.latencyMs.reset();
        item.latencyDiagnosticStatus.reset();
        made.append(KelvraRegionChoice::withAvailability(std::move(item)));
    }
    // Numbering comes last because a repeated country shows only against the whole list.
    return KelvraProfileService::numberDuplicateCountries(std::move(made));
}

QList<KelvraRegionItem> KelvraRegionList::withMeasurements(QList<KelvraRegionItem> items, const QList<KelvraRegionItem>& previous)
{
    if (previous.isEmpty()) {
        return items;
    }
    // The pointers lead into `previous`, which is not changed during the call.
    QHash<QString, const KelvraRegionItem*> measured;
    measured.reserve(previous.size());
    for (const KelvraRegionItem& region : previous) {
        measured.insert(region.server.id, &region);
    }
    // With servers a and b here and only a, at 40 ms, in `previous`, a gets 40 and b stays
    // checking. The three fields are copied together so they describe the same measurement.
    for (KelvraRegionItem& item : items) {
        if (const KelvraRegionItem* earlier = measured.value(item.server.id)) {
            item.quality = earlier->quality;
            item.latencyMs = earlier->latencyMs;
            item.latencyDiagnosticStatus = earlier->latencyDiagnosticStatus;
        }
    }
    return items;
}

} // namespace kelvra
