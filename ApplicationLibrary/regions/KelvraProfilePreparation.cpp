/*
 * Turns a chosen region into the imported tunnel profile and keeps the record that describes it.
 * prepare parses the region's link, builds a configuration from it with the routing and app filter
 * policies, imports that, stores the record and then publishes the outcome. applyRoutingPolicy
 * rewrites an existing profile for a new policy, or merely saves the policy when the account has
 * none. Both hold the account's product profile lock while they work, and after their waits they
 * check again that the object, the account and the request are still current, leaving with an
 * exception if not.
 */
#include "ApplicationLibrary/regions/KelvraProfilePreparation.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/core/KelvraRawValueTable.h"
#include "Library/core/UuidText.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QPointer>

namespace kelvra {

using namespace KelvraRegionJournal;

namespace {

constexpr KelvraRawValueTable<KelvraProfilePreparation::Source, 2> kSources { {
    std::pair { KelvraProfilePreparation::Source::manual, "manual" },
    std::pair { KelvraProfilePreparation::Source::startup, "startup" },
} };

constexpr KelvraRawValueTable<KelvraProfilePreparation::SelectionKind, 3> kSelectionKinds { {
    std::pair { KelvraProfilePreparation::SelectionKind::manual, "manual" },
    std::pair { KelvraProfilePreparation::SelectionKind::saved, "saved" },
    std::pair { KelvraProfilePreparation::SelectionKind::best, "best" },
} };

} // namespace

QString KelvraProfilePreparation::rawValue(Source source) { return kSources.rawValue(source); }

QString KelvraProfilePreparation::rawValue(SelectionKind kind) { return kSelectionKinds.rawValue(kind); }

// Any start-up choice other than a saved region is reported as the best one.
KelvraProfilePreparation::SelectionKind KelvraProfilePreparation::selectionKind(KelvraRegionChoice::StartupKind kind)
{
    return kind == KelvraRegionChoice::StartupKind::saved ? SelectionKind::saved : SelectionKind::best;
}

// The mutex comes from the account, so this object shares it with whatever else takes the
// account's product profile lock. The prepared ID is restored from storage, but that alone does
// not make the profile ready; publishOutcome does that.
KelvraProfilePreparation::KelvraProfilePreparation(const KelvraRegionEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_account(environment.account)
    , m_routing(environment.routing)
    , m_appFilter(environment.appFilter)
    , m_diagnostics(environment.diagnostics)
    , m_importMutex(environment.account.productProfileLock())
    , m_preparedProfileId(KelvraRegionStorage::preparedProfileID())
{
}

// ---- Outcome ----

namespace {

// Shared by the setters below. An equal value emits nothing, and the field is assigned before the
// signal so that slots read the new value. The field and the value must have the same type, since
// T is deduced from both.
template <typename T, typename Signal>
void publishValue(KelvraProfilePreparation* preparation, T& field, T value, Signal changed)
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT(preparation->*changed)();
}

} // namespace

void KelvraProfilePreparation::setIsPreparingProfile(bool value)
{
    publishValue(this, m_isPreparingProfile, value, &KelvraProfilePreparation::isPreparingProfileChanged);
}

void KelvraProfilePreparation::setProfileReady(bool value)
{
    publishValue(this, m_profileReady, value, &KelvraProfilePreparation::profileReadyChanged);
}

void KelvraProfilePreparation::setProfilePrepareError(std::optional<QString> value)
{
    publishValue(this, m_profilePrepareError, std::move(value), &KelvraProfilePreparation::profilePrepareErrorChanged);
}

void KelvraProfilePreparation::setPreparedProfileId(std::optional<QString> value)
{
    publishValue(this, m_preparedProfileId, std::move(value), &KelvraProfilePreparation::preparedProfileIdChanged);
}

void KelvraProfilePreparation::forgetProfile()
{
    // Ready falls before the ID is cleared, and publishOutcome sets the ID before ready rises, so
    // a slot of either signal does not find a ready profile without an ID.
    setProfileReady(false);
    setPreparedProfileId(std::nullopt);
}

void KelvraProfilePreparation::publishOutcome(const QString& id, bool revised)
{
    setPreparedProfileId(id);
    setProfileReady(true);
    setProfilePrepareError(std::nullopt);
    if (revised) {
        ++m_subscriptionProfileRevision;
        Q_EMIT subscriptionProfileRevisionChanged();
        logProfile(QStringLiteral("subscription_profile_changed revision=%1").arg(m_subscriptionProfileRevision));
    }
}

KelvraProfileImporter::AppFilterInput KelvraProfilePreparation::appFilter() const
{
    // The second value says whether the policy can be relied on: a filter store that failed to
    // load still hands over its policy, marked as not usable.
    return { m_appFilter.policy(), !m_appFilter.loadError().has_value() };
}

QCoro::Task<void> KelvraProfilePreparation::prepare(KelvraRegionItem region, Source source, SelectionKind kind, std::function<bool()> isCurrent,
    CancellationToken cancellation)
{
    const QString id = region.server.id;
    const QString sourceText = rawValue(source);
    // Taken before the first wait. Read after it, they could belong to an account signed in
    // meanwhile, and the check against the starting account would pass for the wrong one.
    const QUuid accountGeneration = m_account.generation();
    const QString ownerID = m_account.accountOwnerID();

    // The manager that owns this preparation may go while it waits (the program quits).
    const QPointer<KelvraProfilePreparation> self(this);
    // The guard lives in the coroutine frame, so the lock is held until prepare returns or throws,
    // and another preparation or a routing change cannot interleave with the import and its
    // record.
    AsyncMutex::Guard importLock = co_await m_importMutex->lock();
    if (!self) {
        throw CancelledError();
    }
    m_account.ensureCurrent(accountGeneration, cancellation);
    // A newer request may have been made while this one queued for the lock; stopping here spares
    // the import altogether.
    if (!isCurrent()) {
        logProfile(QStringLiteral("profile_import_skipped source=%1 reason=superseded").arg(sourceText));
        throw CancelledError();
    }
    logProfile(QStringLiteral("profile_import_started id=%1 source=%2").arg(id, sourceText));
    logProfile(QStringLiteral("profile_prepare_import_start id=%1 source=%2").arg(id, sourceText));
    logProfile(QStringLiteral("region_selected %1 id=%2").arg(rawValue(kind), id));

    const ParsedVlessUri link = parseLink(region);
    // Copied once, so the configuration and the revision written into the record come from the
    // same policy even if the store changes during the waits.
    const KelvraRoutingPolicy routing = m_routing.policy();
    const KelvraProfileImporter::Configuration configuration = co_await buildConfiguration(link, id, source, routing);
    if (!self) {
        throw CancelledError();
    }
    const bool changed = co_await importConfiguration(configuration, id, source, accountGeneration, cancellation);
    if (!self) {
        throw CancelledError();
    }
    // Asked a second time because the import waits too. A request superseded meanwhile stops
    // before the selection, the record and the ready state are written.
    if (!isCurrent()) {
        logProfile(QStringLiteral("profile_operation_cancelled source=%1 reason=generation_changed_after_import").arg(sourceText));
        throw CancelledError();
    }
    publishRecord(region, link, configuration, ownerID, routing.revision);

    Q_EMIT prepared(region, source, changed);
    // A slot of prepared may destroy this object. The record is already stored by then, so this is
    // a plain return and not a cancellation.
    if (!self) {
        co_return;
    }
    // The subscription revision rises only when a start-up preparation changed the profile; a
    // manual choice leaves it alone, changed or not.
    publishOutcome(id, source == Source::startup && changed);
    logProfile(QStringLiteral("native_profile_selected id=%1 tag=%2").arg(id, link.tag));
    logProfile(QStringLiteral("profile_import_completed id=%1 source=%2").arg(id, sourceText));
    logProfile(QStringLiteral("profile_prepare_import_success id=%1 source=%2").arg(id, sourceText));
    logProfile(QStringLiteral("profile_ready_true id=") + id);
    logProfile(QStringLiteral("config_prepared dns=DoH applied=false"));
}

// The link is parsed as the connectable test saw it: trimmed.
ParsedVlessUri KelvraProfilePreparation::parseLink(const KelvraRegionItem& region)
{
    const QString& id = region.server.id;
    try {
        ParsedVlessUri link = KelvraVlessToRoziRudConverter::parse(region.server.vlessUri.trimmed());
        logProfile(QStringLiteral("vless_valid id=") + id);
        return link;
    } catch (const std::exception& error) {
        m_diagnostics.lastProfileImportError = describeError(error);
        logProfile(QStringLiteral("vless_invalid id=%1 reason=%2").arg(id, describeError(error)));
        logProfile(QStringLiteral("profile_lifecycle_error reason=vless_invalid"));
        // Nothing has been imported yet, so the ready state and the prepared ID stay as they are,
        // unlike after a failed import.
        throw;
    }
}

// The parameters are taken by value because the coroutine frame must own them across the wait. A
// failure is kept and rethrown as it came once the diagnostics and the journal have it, and the
// previous profile's ready state is left untouched.
QCoro::Task<KelvraProfileImporter::Configuration> KelvraProfilePreparation::buildConfiguration(ParsedVlessUri link, QString id, Source source,
    KelvraRoutingPolicy routing)
{
    const QPointer<KelvraProfilePreparation> self(this);
    std::exception_ptr failure;
    try {
        KelvraProfileImporter::Configuration configuration = co_await KelvraProfileImporter::prepareConfiguration(link, routing, appFilter());
        logProfile(QStringLiteral("profile_json_built id=") + id);
        co_return configuration;
    } catch (...) {
        failure = std::current_exception();
    }
    // The diagnostics are reached through a member, so once the object has gone the failure is
    // replaced by a cancellation and goes unrecorded.
    if (!self) {
        throw CancelledError();
    }
    const QString reason = describeError(failure);
    m_diagnostics.lastProfileImportError = reason;
    logProfile(QStringLiteral("profile_import_failed id=%1 source=%2 reason=%3").arg(id, rawValue(source), reason));
    logProfile(QStringLiteral("profile_lifecycle_error reason=conversion_failed"));
    std::rethrow_exception(failure);
}

QCoro::Task<bool> KelvraProfilePreparation::importConfiguration(KelvraProfileImporter::Configuration configuration, QString id, Source source,
    QUuid accountGeneration, CancellationToken cancellation)
{
    logProfile(QStringLiteral("native_profile_import_start id=") + id);
    const QPointer<KelvraProfilePreparation> self(this);
    std::exception_ptr failure;
    try {
        const bool changed = co_await KelvraProfileImporter::importProfile(configuration.text, KelvraProfileImporter::productProfileName);
        if (!self) {
            // Thrown inside the try on purpose: the handler stores it, and the test of self below
            // passes it on before any member is used.
            throw CancelledError();
        }
        // Inside the try as well, so an account change or a cancellation noticed after the import
        // takes the full failure path: importFailed is emitted and the profile is forgotten.
        m_account.ensureCurrent(accountGeneration, cancellation);
        co_return changed;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        std::rethrow_exception(failure);
    }
    const QString reason = describeError(failure);
    // Emitted before forgetProfile, so a directly connected slot still reads the previous ready
    // state and ID.
    Q_EMIT importFailed();
    forgetProfile();
    m_diagnostics.lastProfileImportError = reason;
    const QString sourceText = rawValue(source);
    logProfile(QStringLiteral("native_profile_import_fail id=%1 reason=%2").arg(id, reason));
    logProfile(QStringLiteral("profile_import_failed id=%1 source=%2 reason=%3").arg(id, sourceText, reason));
    logProfile(QStringLiteral("profile_prepare_import_fail id=%1 source=%2").arg(id, sourceText));
    logProfile(QStringLiteral("profile_lifecycle_error reason=import_failed"));
    logProfile(QStringLiteral("profile_ready_false reason=import_failed"));
    std::rethrow_exception(failure);
}

void KelvraProfilePreparation::publishRecord(const KelvraRegionItem& region, const ParsedVlessUri& link,
    const KelvraProfileImporter::Configuration& configuration, const QString& ownerID, const QString& routingRevision)
{
    logProfile(QStringLiteral("native_profile_import_success id=") + region.server.id);
    // Runs after the import, so the stored selection and record name a profile that was really
    // imported. The fresh preparationID tells two preparations of the same region apart even when
    // their digests match. Should setPrepared throw, prepare ends before the prepared signal and
    // the ready state.
    KelvraRegionStorage::saveSelection(region);
    KelvraRegionStorage::savePreparedProfile(region.server.id, link.tag);
    KelvraPreparedProfile record;
    record.regionID = region.server.id;
    record.countryName = region.countryName;
    record.countryCode = region.countryCode;
    record.ownerID = ownerID;
    record.preparationID = UuidText::random();
    record.configurationSHA256 = configuration.sha256;
    record.routingRevision = routingRevision;
    record.formatVersion = 1;
    record.reservedFlag = false;
    KelvraTunnelStateStore::shared().setPrepared(record);
}

// ---- Routing re-application ----

QCoro::Task<void> KelvraProfilePreparation::applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation)
{
    const QUuid accountGeneration = m_account.generation();
    // Each call takes the next number before it waits, which makes the latest call win. If one
    // call takes 4 and another takes 5 while the first is waiting for the lock, the first then
    // finds 5, not 4, and is cancelled.
    const qint64 routingGeneration = ++m_routingApplicationGeneration;

    const QPointer<KelvraProfilePreparation> self(this);
    AsyncMutex::Guard importLock = co_await m_importMutex->lock();
    if (!self) {
        throw CancelledError();
    }
    checkRoutingApplication(accountGeneration, routingGeneration, cancellation);
    // Read under the lock, because a preparation that held it before may have replaced the record.
    const std::optional<KelvraPreparedProfile> record = KelvraTunnelStateStore::shared().prepared();
    // A record left by another account is not rewritten; the policy is then only saved, to be used
    // by the next preparation.
    if (record && record->ownerID == m_account.accountOwnerID()) {
        co_await reapplyToPreparedProfile(*record, std::move(policy), accountGeneration, routingGeneration, cancellation);
        co_return;
    }
    // Direct routing for China needs its rule sets, so a policy without them is refused before it
    // is saved.
    if (policy.mode == KelvraRoutingMode::chinaDirect && !policy.ruleSets()) {
        throw KelvraRoutingError(KelvraRoutingError::Case::missingChinaRules);
    }
    m_routing.save(std::move(policy));
}

void KelvraProfilePreparation::checkRoutingApplication(const QUuid& accountGeneration, qint64 routingGeneration,
    const CancellationToken& cancellation)
{
    m_account.ensureCurrent(accountGeneration, cancellation);
    if (routingGeneration != m_routingApplicationGeneration) {
        throw CancelledError();
    }
}

// Holds the import lock (the caller's). Once the configuration file has been rewritten,
// the record is republished with the file's digest whatever happens next, so it never
// describes a file that is not on disk.
QCoro::Task<void> KelvraProfilePreparation::reapplyToPreparedProfile(KelvraPreparedProfile record, KelvraRoutingPolicy policy,
    QUuid accountGeneration, qint64 routingGeneration, CancellationToken cancellation)
{
    const KelvraProfileImporter::AppFilterInput filter = appFilter();
    const QPointer<KelvraProfilePreparation> self(this);
    // Outside the try below: if the rewrite itself throws, the policy is not saved and the record
    // is not republished.
    const QString digest = co_await KelvraProfileImporter::reapplyPolicies(policy, filter.policy, filter.usable, cancellation);

    std::optional<QString> revision;
    std::exception_ptr failure;
    try {
        if (!self) {
            // From here to the republishing, a failure is held back instead of thrown, since the
            // file may already have new content that the record must follow.
            throw CancelledError();
        }
        checkRoutingApplication(accountGeneration, routingGeneration, cancellation);
        revision = m_routing.save(policy);
    } catch (...) {
        failure = std::current_exception();
    }
    // The republishing uses locals and the shared store and no member, so the record is brought in
    // line with the file even after this object has gone.
    KelvraTunnelStateStore& tunnelState = KelvraTunnelStateStore::shared();
    // Without a failure the record is republished even when the digest is the same, because its
    // routing revision has to follow the saved policy. With a failure that happens only if the
    // file changed and the stored record is still the one this call began with.
    if (failure && (digest == record.configurationSHA256 || tunnelState.prepared() != record)) {
        // The file is unchanged, or the record is no longer ours to rewrite (a sign-out
        // cleared it meanwhile).
        std::rethrow_exception(failure);
    }
    KelvraPreparedProfile republished = record;
    republished.preparationID = UuidText::random();
    republished.configurationSHA256 = digest;
    // When the save did not happen there is no returned revision, so the policy's own is used: the
    // file was written from that policy.
    republished.routingRevision = revision.value_or(policy.revision);
    republished.formatVersion = 1;
    republished.reservedFlag = false;
    try {
        tunnelState.setPrepared(republished);
    } catch (...) {
        // The earlier failure takes precedence: an error from setPrepared is dropped in its favour
        // and reaches the caller only when nothing failed before.
        if (!failure) {
            throw;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace kelvra
