#pragma once
// The application's store of regions, and the front of its parts: the region list
// (KelvraRegionList: the account's VPN profiles when signed in, else the public catalog;
// when that fails, the catalog cache, the public catalog or the profiles in memory; with the
// load's state), the region items and the selection (KelvraRegionSelection: the list named
// in one language, the selection and its restoration), the latency passes
// (KelvraLatencyPasses: the regions measured in the isolated probe), the profile preparation
// (KelvraProfilePreparation: the chosen region turned into the product's engine profile,
// and the routing policy re-applied to it, under one first-in-first-out import lock; with
// the profile's published state) and the operations' bookkeeping (KelvraRegionOperations).
// The front publishes the parts' values as its own and keeps the order of the steps. The
// account store's accountChanged signal resets it; its signedIn signal starts the load of
// the new account's regions, its signedOut signal the load of the public catalog.
//
// Every long operation captures the operation generation (and, where it has one, the
// account generation) and re-checks it after each suspension; a stale operation publishes
// nothing and ends with CancelledError. Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/regions/KelvraLatencyPasses.h"
#include "ApplicationLibrary/regions/KelvraLatencyRefreshState.h"
#include "ApplicationLibrary/regions/KelvraProfilePreparation.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "ApplicationLibrary/regions/KelvraRegionList.h"
#include "ApplicationLibrary/regions/KelvraRegionOperations.h"
#include "ApplicationLibrary/regions/KelvraRegionSelection.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraRegionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kelvra::KelvraRegionItem> regions READ regions NOTIFY regionsChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraRegionItem> selectedRegion READ selectedRegion NOTIFY selectedRegionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isMeasuring READ isMeasuring NOTIFY isMeasuringChanged)
    Q_PROPERTY(bool isPreparingProfile READ isPreparingProfile NOTIFY isPreparingProfileChanged)
    Q_PROPERTY(kelvra::KelvraLatencyRefreshState latencyRefreshState READ latencyRefreshState NOTIFY latencyRefreshStateChanged)
    Q_PROPERTY(bool profileReady READ profileReady NOTIFY profileReadyChanged)
    Q_PROPERTY(std::optional<QString> profilePrepareError READ profilePrepareError NOTIFY profilePrepareErrorChanged)
    Q_PROPERTY(std::optional<QString> preparedProfileId READ preparedProfileId NOTIFY preparedProfileIdChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool usingCachedProfiles READ usingCachedProfiles NOTIFY usingCachedProfilesChanged)
    Q_PROPERTY(qint64 subscriptionProfileRevision READ subscriptionProfileRevision NOTIFY subscriptionProfileRevisionChanged)

public:
    // Restores the saved selection, logs "app_start", follows the account store's signals
    // and starts the first region load from the event loop.
    explicit KelvraRegionManager(KelvraRegionEnvironment environment, QObject* parent = nullptr);

    // The manager app/ builds at start-up.
    static KelvraRegionManager& shared();

    const QList<KelvraRegionItem>& regions() const { return m_selection.regions(); }
    // The region with `id` (the first when it repeats), or null: a look-up, not a scan.
    const KelvraRegionItem* region(const QString& id) const { return m_selection.region(id); }
    const std::optional<KelvraRegionItem>& selectedRegion() const { return m_selection.selectedRegion(); }
    bool isLoading() const { return m_list.isLoading(); }
    bool isMeasuring() const { return m_latency.isMeasuring(); }
    bool isPreparingProfile() const { return m_preparation.isPreparingProfile(); }
    const KelvraLatencyRefreshState& latencyRefreshState() const { return m_latency.refreshState(); }
    bool profileReady() const { return m_preparation.profileReady(); }
    const std::optional<QString>& profilePrepareError() const { return m_preparation.profilePrepareError(); }
    const std::optional<QString>& preparedProfileId() const { return m_preparation.preparedProfileId(); }
    const std::optional<QString>& loadError() const { return m_list.loadError(); }
    bool usingCachedProfiles() const { return m_list.usingCachedProfiles(); }
    qint64 subscriptionProfileRevision() const { return m_preparation.subscriptionProfileRevision(); }
    KelvraLanguage currentLanguage() const { return m_selection.language(); }

    // The parts, for what they know beyond the published values.
    const KelvraRegionList& regionList() const { return m_list; }
    const KelvraLatencyPasses& latencyPasses() const { return m_latency; }
    const KelvraRegionOperations& operations() const { return m_operations; }

    // ---- Region list ----

    // One region load through the refresh slot; returns when that run has ended. A newer
    // load supersedes a running one.
    QCoro::Task<void> refresh();
    // Reloads the regions while the window is visible, without the loading state; does
    // nothing while a load, a pass or a start-up preparation runs.
    QCoro::Task<void> refreshVisibleStatus();
    // Names the regions in `language` and restores the selection; nothing when unchanged.
    void setLanguage(KelvraLanguage language);

    // ---- Latency ----

    // Measures every cached profile once and settles the start-up selection; with
    // `prepareAfterPass` it then prepares the saved or best region. Never throws.
    QCoro::Task<void> runLatencyPass(bool prepareAfterPass, qint64 generation, CancellationToken cancellation = {});

    // ---- Selection and preparation ----

    // The user's pick: prepares its engine profile. Throws DomainError("KelvraRegion", 1,
    // "Region unavailable") for a region that cannot be connected, CancelledError when a
    // newer operation superseded it, or the preparation's error.
    QCoro::Task<void> selectRegion(KelvraRegionItem region, CancellationToken cancellation = {});
    // Prepares the saved or best connectable region; never throws: the outcome is in
    // profileReady, profilePrepareError and isPreparingProfile.
    QCoro::Task<void> prepareAtStartup(qint64 generation, CancellationToken cancellation = {});

    // ---- Routing and reset ----

    // KelvraProfilePreparation::applyRoutingPolicy: stores `policy` and re-applies it to the
    // engine profile prepared for the current account owner.
    QCoro::Task<void> applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation = {});
    // Forgets the regions and the prepared profile of the previous account and stops every
    // running region operation. The selection stays until the next load replaces it.
    void reset();

Q_SIGNALS:
    // The list was replaced, or many of its regions changed at once.
    void regionsChanged();
    // Only the region at `index` of regions() changed (a streamed latency result).
    void regionChanged(qsizetype index);
    void selectedRegionChanged();
    void isLoadingChanged();
    void isMeasuringChanged();
    void isPreparingProfileChanged();
    void latencyRefreshStateChanged();
    void profileReadyChanged();
    void profilePrepareErrorChanged();
    void preparedProfileIdChanged();
    void loadErrorChanged();
    void usingCachedProfilesChanged();
    void subscriptionProfileRevisionChanged();
    // The product's engine profile was stored (made or written again) and selected.
    void engineProfileStored();

private:
    // Start-up and region load (KelvraRegionManagerLoad.cpp).
    QCoro::Task<void> startUp();
    QCoro::Task<void> loadRegions(qint64 generation, QUuid runID, CancellationToken cancellation);
    QCoro::Task<void> loadFallback(qint64 generation, QString reason, CancellationToken cancellation);
    QCoro::Task<void> visibleStatusRefreshOperation(qint64 generation, CancellationToken cancellation);
    // Whether the operation of `generation` is still the newest and not cancelled, asked later.
    std::function<bool()> isCurrent(qint64 generation, CancellationToken cancellation) const;

    const KelvraRegionEnvironment m_environment;
    KelvraRegionList m_list;
    KelvraRegionSelection m_selection;
    KelvraLatencyPasses m_latency;
    KelvraProfilePreparation m_preparation;
    KelvraRegionOperations m_operations;
};

} // namespace kelvra
