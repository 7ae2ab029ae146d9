// The user's pick, the start-up preparation and the preparation proper: a region's link
// becomes the engine configuration (routing policy and per-application filter applied),
// stored as the product's engine profile, with the selection saved and the prepared-profile
// record published for the tunnel host.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraUuidText.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancelledError.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/DomainError.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <nlohmann/json.hpp>

namespace kelvra {

using namespace KelvraRegionJournal;

namespace {

const QString kManual = QStringLiteral("manual");
const QString kStartup = QStringLiteral("startup");

// The configuration text of a parsed link under the routing policy and the
// per-application filter (`appFilterUsable`: read without a load error); stores the
// filter's snapshot for the tunnel host. Blocking: country-direct routing reads and hashes
// the rule-set files, and the filter resolves program paths.
QString configurationText(const ParsedVlessUri& parsed, const KelvraRoutingPolicy& routing, const KelvraAppFilterPolicy& appFilter,
    bool appFilterUsable)
{
    const nlohmann::json routed = routing.apply(KelvraVlessToRoziRudConverter::configuration(parsed));
    KelvraAppFilterPreparation::Result filtered = KelvraAppFilterPreparation::apply(routed, routing, appFilter, appFilterUsable);
    KelvraAppFilterPreparation::storeSnapshot(filtered.snapshot);
    return QString::fromUtf8(CanonicalJson::write(filtered.configuration));
}

} // namespace

QCoro::Task<void> KelvraRegionManager::selectRegion(KelvraRegionItem region, CancellationToken cancellation)
{
    ++m_manualSelectionRevision;
    const qint64 generation = ++m_profileOperationGeneration;
    if (!KelvraRegionChoice::isConnectable(region)) {
        logRegion(QStringLiteral("Selected region unavailable id=") + region.id);
        throw DomainError(QStringLiteral("KelvraRegion"), 1, QStringLiteral("Region unavailable"));
    }
    logRegion(QStringLiteral("region_selected id=") + region.id);
    logRegion(QStringLiteral("Selected region id=") + region.id);
    logProfile(QStringLiteral("profile_prepare_start source=manual"));
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + region.id);
    setProfileReady(false);
    co_await prepareProfile(std::move(region), kManual, kManual, generation, cancellation);
}

std::optional<KelvraRegionChoice::StartupChoice> KelvraRegionManager::chooseStartupRegion() const
{
    std::optional<KelvraRegionChoice::StartupChoice> choice
        = KelvraRegionChoice::chooseStartupRegion(m_regions, KelvraRegionStorage::selectedRegionID());
    if (choice) {
        logProfile(QStringLiteral("region_selected %1 id=%2").arg(KelvraRegionChoice::rawValue(choice->kind), choice->region.id));
    }
    return choice;
}

QCoro::Task<void> KelvraRegionManager::prepareAtStartup(qint64 generation, CancellationToken cancellation)
{
    if (m_isPreparingProfile) {
        co_return;
    }
    setIsPreparingProfile(true);
    setProfilePrepareError(std::nullopt);
    logProfile(QStringLiteral("profile_prepare_start source=startup"));
    const std::optional<KelvraRegionChoice::StartupChoice> choice = chooseStartupRegion();
    if (!choice) {
        setProfileReady(false);
        setPreparedProfileId(std::nullopt);
        setProfilePrepareError(QStringLiteral("no_connectable_region"));
        logProfile(QStringLiteral("profile_lifecycle_error reason=no_connectable_region"));
        logProfile(QStringLiteral("profile_ready_false reason=no_connectable_region"));
        setIsPreparingProfile(false);
        co_return;
    }
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + choice->region.id);
    setProfileReady(false);
    try {
        co_await prepareProfile(choice->region, kStartup, KelvraRegionChoice::rawValue(choice->kind), generation, cancellation);
    } catch (const CancelledError&) {
        // Superseded by a newer operation, which reports its own outcome.
    } catch (...) {
        setProfilePrepareError(describeError(std::current_exception()));
    }
    setIsPreparingProfile(false);
}

QCoro::Task<void> KelvraRegionManager::prepareProfile(KelvraRegionItem region, QString source, QString selectionKind,
    qint64 generation, CancellationToken cancellation)
{
    const QString& id = region.id;
    KelvraAccountStore& account = m_environment.account;
    const QUuid accountGeneration = account.generation();
    const QString ownerID = account.accountOwnerID();

    AsyncMutex::Guard importLock = co_await m_profileImportMutex.lock();
    account.ensureCurrent(accountGeneration, cancellation);
    if (generation != m_profileOperationGeneration) {
        logProfile(QStringLiteral("profile_import_skipped source=%1 reason=superseded").arg(source));
        throw CancelledError();
    }
    logProfile(QStringLiteral("profile_import_started id=%1 source=%2").arg(id, source));
    logProfile(QStringLiteral("profile_prepare_import_start id=%1 source=%2").arg(id, source));
    logProfile(QStringLiteral("region_selected %1 id=%2").arg(selectionKind, id));

    // The link is parsed as the connectable test saw it: trimmed.
    ParsedVlessUri parsed;
    try {
        parsed = KelvraVlessToRoziRudConverter::parse(region.vlessUri.trimmed());
    } catch (const std::exception& error) {
        m_environment.diagnostics.lastProfileImportError = describeError(error);
        logProfile(QStringLiteral("vless_invalid id=%1 reason=%2").arg(id, describeError(error)));
        logProfile(QStringLiteral("profile_lifecycle_error reason=vless_invalid"));
        throw;
    }
    logProfile(QStringLiteral("vless_valid id=") + id);

    const KelvraRoutingPolicy routing = m_environment.routing.policy();
    const KelvraAppFilterStore& appFilter = m_environment.appFilter;
    QString configuration;
    try {
        configuration = co_await BlockingIO::run([parsed, routing, policy = appFilter.policy(), usable = !appFilter.loadError().has_value()] {
            return configurationText(parsed, routing, policy, usable);
        });
    } catch (const std::exception& error) {
        m_environment.diagnostics.lastProfileImportError = describeError(error);
        logProfile(QStringLiteral("profile_import_failed id=%1 source=%2 reason=%3").arg(id, source, describeError(error)));
        logProfile(QStringLiteral("profile_lifecycle_error reason=conversion_failed"));
        throw;
    }

    logProfile(QStringLiteral("profile_json_built id=") + id);
    logProfile(QStringLiteral("native_profile_import_start id=") + id);
    bool changed = false;
    try {
        changed = co_await KelvraProfileImporter::importProfile(configuration, KelvraProfileImporter::productProfileName);
        account.ensureCurrent(accountGeneration, cancellation);
    } catch (const std::exception& error) {
        const QString reason = describeError(error);
        setProfileReady(false);
        setPreparedProfileId(std::nullopt);
        m_environment.diagnostics.lastProfileImportError = reason;
        logProfile(QStringLiteral("native_profile_import_fail id=%1 reason=%2").arg(id, reason));
        logProfile(QStringLiteral("profile_import_failed id=%1 source=%2 reason=%3").arg(id, source, reason));
        logProfile(QStringLiteral("profile_prepare_import_fail id=%1 source=%2").arg(id, source));
        logProfile(QStringLiteral("profile_lifecycle_error reason=import_failed"));
        logProfile(QStringLiteral("profile_ready_false reason=import_failed"));
        throw;
    }
    if (generation != m_profileOperationGeneration) {
        logProfile(QStringLiteral("profile_operation_cancelled source=%1 reason=generation_changed_after_import").arg(source));
        throw CancelledError();
    }

    logProfile(QStringLiteral("native_profile_import_success id=") + id);
    KelvraRegionStorage::saveSelection(region);
    KelvraRegionStorage::savePreparedProfile(id, parsed.tag);
    KelvraPreparedProfile record;
    record.regionID = id;
    record.countryName = region.countryName;
    record.countryCode = region.countryCode;
    record.ownerID = ownerID;
    record.preparationID = UuidText::random();
    record.configurationSHA256 = Sha256::hex(configuration.toUtf8());
    record.routingRevision = routing.revision;
    record.formatVersion = 1;
    record.reservedFlag = false;
    KelvraTunnelStateStore::shared().setPrepared(record);

    setSelectedRegion(region);
    setPreparedProfileId(id);
    setProfileReady(true);
    setProfilePrepareError(std::nullopt);
    if (source == kStartup && changed) {
        setSubscriptionProfileRevision(m_subscriptionProfileRevision + 1);
        logProfile(QStringLiteral("subscription_profile_changed revision=%1").arg(m_subscriptionProfileRevision));
    }
    logProfile(QStringLiteral("native_profile_selected id=%1 tag=%2").arg(id, parsed.tag));
    logProfile(QStringLiteral("profile_import_completed id=%1 source=%2").arg(id, source));
    logProfile(QStringLiteral("profile_prepare_import_success id=%1 source=%2").arg(id, source));
    logProfile(QStringLiteral("profile_ready_true id=") + id);
    logProfile(QStringLiteral("config_prepared dns=DoH applied=false"));
}

} // namespace kelvra
