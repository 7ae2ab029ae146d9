/*
 * Builds the tunnel configuration from a link and the policies, keeps it as the content of one
 * product profile, rewrites it when policies change and removes it with its companion files.
 * blocking::buildConfiguration does the routing, filtering and hashing, and the coroutines run it
 * through BlockingIO. importProfile and reapply both run the configuration check before they write
 * to the profile. reapply starts from the stored profile text, so it needs an earlier import.
 */
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"
#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"
#include "ApplicationLibrary/catalog/KelvraRoutingSetupError.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/FilePath.h"
#include "Library/core/JsonError.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/Sha256.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraProfileImporter {
namespace {

const SystemLog kKelvraProfileImporterLog("KelvraProfileImporter");

// The name alone is not enough: a profile with the same name that does not hold its own content is
// passed over.
bool isProductProfile(const Profile& profile, const QString& name) { return profile.name == name && profile.holdsOwnContent(); }

std::optional<Profile> findProductProfile(const QList<Profile>& profiles, const QString& name)
{
    for (const Profile& profile : profiles) {
        if (isProductProfile(profile, name)) {
            return profile;
        }
    }
    return std::nullopt;
}

QString sharedFile(const QString& relativePath) { return FilePath::sharedDirectory() + QLatin1Char('/') + relativePath; }

// The configuration of `base` with the filter's snapshot stored for the host, once the
// configuration has been built. Blocking.
Configuration builtAndStored(nlohmann::json base, const KelvraRoutingPolicy& routing, const std::optional<AppFilterInput>& appFilter)
{
    // Building comes first, so an exception there leaves the earlier snapshot alone. Without
    // filter input the snapshot is absent, and storeSnapshot is called with that too.
    Configuration configuration = blocking::buildConfiguration(std::move(base), routing, appFilter);
    KelvraAppFilterPreparation::storeSnapshot(configuration.snapshot);
    return configuration;
}

// Two failures are told apart: text that is not JSON throws JsonError, while valid JSON of another
// type, such as an array, throws KelvraRoutingError.
nlohmann::json storedObject(const QString& text)
{
    // Held in a variable because the parser's two iterators point into it.
    const QByteArray bytes = text.toUtf8();
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError::unreadablePreparedProfile(QString::fromUtf8(error.what()));
    }
    if (!json.is_object()) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRule);
    }
    return json;
}

// Rewrites the stored configuration under new policies and returns its hash, which is also
// returned when the text did not change and nothing was written.
QCoro::Task<QString> reapply(KelvraRoutingPolicy routing, std::optional<AppFilterInput> appFilter, CancellationToken cancel)
{
    const std::optional<Profile> profile = co_await productProfile(productProfileName);
    if (!profile) {
        throw KelvraRoutingSetupError::preparedProfileMissing();
    }
    const QString stored = co_await profile->readAsync();
    const nlohmann::json base = storedObject(stored);
    // The captures are copies, so the job owns its input.
    const Configuration rewritten = co_await BlockingIO::run([base, routing, appFilter] { return builtAndStored(base, routing, appFilter); });
    co_await validateConfiguration(rewritten.text);
    // The last point where cancelling prevents the profile write; from here the write and the
    // hardening run without another check.
    cancel.throwIfCancelled();
    // The comparison is on whole text, so an unchanged policy leaves the profile file untouched.
    if (rewritten.text != stored) {
        co_await profile->writeAsync(rewritten.text);
        const QString path = profile->contentPath();
        co_await BlockingIO::run([path] { hardenConfigurationFile(path); });
    }
    co_return rewritten.sha256;
}

QCoro::Task<void> selectProfile(qint64 id) { co_await SharedPreferences::selectedProfileID.setAsync(id); }

// Returns whether the content was written. Hardening and selection happen either way, so importing
// an identical configuration still restores the file protection and makes the profile the selected
// one.
QCoro::Task<bool> updateExisting(Profile profile, QString configuration)
{
    const QString path = profile.contentPath();
    // A content file that cannot be read counts as changed: it is written again.
    const bool changed = co_await BlockingIO::run([profile, configuration] {
        try {
            return profile.read() != configuration;
        } catch (const std::exception&) {
            return true;
        }
    });
    if (changed) {
        co_await profile.writeAsync(configuration);
    }
    co_await BlockingIO::run([path] { hardenConfigurationFile(path); });
    co_await selectProfile(*profile.id);
    co_return changed;
}

// The id is fetched first because the content path is derived from it. The content is written and
// hardened before the record is created, so a failed write leaves no record pointing at a missing
// file. Selection comes last and uses the id of the created record.
QCoro::Task<bool> createProfile(QString configuration, QString name)
{
    const qint64 id = co_await ProfileManager::nextID();
    Profile profile;
    profile.id = id;
    profile.name = name;
    profile.order = 0;
    profile.type = ProfileType::local;
    profile.path = Profile::ownContentPath(id);
    co_await BlockingIO::run([profile, configuration] {
        profile.write(configuration);
        hardenConfigurationFile(profile.contentPath());
    });
    const Profile created = co_await ProfileManager::create(profile);
    co_await selectProfile(*created.id);
    // A new profile always counts as changed, in line with the result of updateExisting.
    co_return true;
}

// Runs one step of the removal; its failure is logged and the removal goes on.
template <typename Step>
void ignoringFailure(const char* what, Step step)
{
    // Only exceptions derived from std::exception are held back; the step must do its work before
    // it returns, as nothing is awaited here.
    try {
        step();
    } catch (const std::exception& error) {
        kKelvraProfileImporterLog.info(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), describeError(error)));
    }
}

// A failed lookup is logged and then reads like a missing profile, which lets removeProfile go on
// to the files that do not depend on it.
QCoro::Task<std::optional<Profile>> productProfileOrNothing()
{
    try {
        co_return co_await productProfile(productProfileName);
    } catch (const std::exception& error) {
        kKelvraProfileImporterLog.info(QStringLiteral("cannot look up the product profile: %1").arg(describeError(error)));
        co_return std::nullopt;
    }
}

// A coroutine with its own catch, because ignoringFailure merely calls its step and could not
// await the removal.
QCoro::Task<void> deleteProfileRecord(qint64 id)
{
    try {
        co_await ProfileManager::remove(id);
    } catch (const std::exception& error) {
        kKelvraProfileImporterLog.info(QStringLiteral("cannot delete the product profile: %1").arg(describeError(error)));
    }
}

} // namespace

// Conversion, routing and filtering run as one blocking job. The configuration is only returned;
// no profile is written here.
QCoro::Task<Configuration> prepareConfiguration(ParsedVlessUri link, KelvraRoutingPolicy routing, AppFilterInput appFilter)
{
    co_return co_await BlockingIO::run([link, routing, appFilter] {
        return builtAndStored(KelvraVlessToRoziRudConverter::configuration(link), routing, appFilter);
    });
}

// There is no result value, so a failed check can reach the caller only as an exception.
QCoro::Task<void> validateConfiguration(QString configuration)
{
    co_await BlockingIO::run(checkConfigurationTask(std::move(configuration)));
}

void hardenConfigurationFile(const QString& path)
{
    // Mode 0600 and the no-backup mark; this system has no separate protection class.
    KelvraProtectedFile::protect(path);
}

QCoro::Task<std::optional<Profile>> productProfile(QString name)
{
    const QList<Profile> profiles = co_await ProfileManager::list();
    co_return findProductProfile(profiles, name);
}

// The check precedes the lookup, so a configuration that throws there changes neither content nor
// selection. The result is true for a new profile or changed content.
QCoro::Task<bool> importProfile(QString configuration, QString name)
{
    co_await validateConfiguration(configuration);
    const std::optional<Profile> existing = co_await productProfile(name);
    if (existing) {
        co_return co_await updateExisting(*existing, configuration);
    }
    co_return co_await createProfile(configuration, name);
}

QCoro::Task<QString> reapplyPolicies(KelvraRoutingPolicy routing, KelvraAppFilterPolicy appFilter, bool appFilterUsable,
    CancellationToken cancel)
{
    co_return co_await reapply(std::move(routing), AppFilterInput { std::move(appFilter), appFilterUsable }, std::move(cancel));
}

// No filter input means buildConfiguration skips the filter step altogether, whereas
// reapplyPolicies runs it even when appFilterUsable is false.
QCoro::Task<QString> reapplyRoutingPolicy(KelvraRoutingPolicy routing, CancellationToken cancel)
{
    co_return co_await reapply(std::move(routing), std::nullopt, std::move(cancel));
}

// A lookup that throws reads as no file, so false does not prove that the profile is gone.
QCoro::Task<bool> profileFileExists(QString name)
{
    try {
        const std::optional<Profile> profile = co_await productProfile(name);
        co_return profile && profile->contentExists();
    } catch (const std::exception&) {
        co_return false;
    }
}

// Each step handles its own failure, so one that fails does not keep the later ones from running.
// The content is removed even when deleting the record failed, and the shared files are removed
// even when no profile was found.
QCoro::Task<void> removeProfile()
{
    const std::optional<Profile> profile = co_await productProfileOrNothing();
    if (profile) {
        co_await deleteProfileRecord(*profile->id);
        ignoringFailure("removing the profile's content", [&] { profile->removeContent(); });
    }
    ignoringFailure("removing the tunnel files", [] {
        // QFile::remove reports a missing file by returning false, not by throwing, so the loop
        // reaches the remaining names.
        for (const QString& name : tunnelFileNames) {
            QFile::remove(sharedFile(name));
        }
    });
    ignoringFailure("deleting the catalog cache", [] { QFile::remove(sharedFile(KelvraCatalogCacheCodec::fileName)); });
    ignoringFailure("clearing the account's tunnel state", [] { KelvraTunnelStateStore::shared().clearAccountState(); });
}

namespace blocking {

Configuration buildConfiguration(nlohmann::json base, const KelvraRoutingPolicy& routing, const std::optional<AppFilterInput>& appFilter)
{
    // Routing comes before the filter, which works on the routed configuration and also receives
    // the routing policy.
    KelvraRoutingRewrite::Routed routed = routing.route(std::move(base));
    std::optional<QString> snapshot;
    if (appFilter) {
        KelvraAppFilterPreparation::Result filtered
            = KelvraAppFilterPreparation::apply(routed.configuration, routing, appFilter->policy, appFilter->usable);
        routed.configuration = std::move(filtered.configuration);
        snapshot = std::move(filtered.snapshot);
    }
    // Text and hash come from the same bytes, so the hash belongs to exactly the text returned.
    // reapply relies on the canonical form when it compares new text with stored text.
    const QByteArray text = routed.canonicalText();
    return { QString::fromUtf8(text), std::move(snapshot), Sha256::hex(text) };
}

std::optional<Profile> productProfile() { return findProductProfile(ProfileManager::blocking::list(), productProfileName); }

QStringList referencedRuleSetPaths()
{
    QStringList paths;
    try {
        const std::optional<Profile> profile = productProfile();
        if (!profile) {
            return paths;
        }
        const QByteArray bytes = profile->read().toUtf8();
        // With exceptions turned off, malformed text gives a discarded value, which is no object
        // and so ends in an empty list.
        const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        // A missing route or rule_set falls back to an empty value. A route that is not an object
        // makes the second value call throw, which the catch below logs.
        const nlohmann::json ruleSets = json.is_object() ? json.value("route", nlohmann::json::object()).value("rule_set", nlohmann::json())
                                                         : nlohmann::json();
        for (const nlohmann::json& ruleSet : ruleSets.is_array() ? ruleSets : nlohmann::json::array()) {
            // Rule sets without a path, or with one that is not a string, are skipped.
            if (ruleSet.is_object() && ruleSet.value("path", nlohmann::json()).is_string()) {
                paths.append(QString::fromStdString(ruleSet["path"].get<std::string>()));
            }
        }
    } catch (const std::exception& error) {
        kKelvraProfileImporterLog.info(QStringLiteral("cannot read the product profile's rule sets: %1").arg(describeError(error)));
    }
    return paths;
}

} // namespace blocking

} // namespace kelvra::KelvraProfileImporter
