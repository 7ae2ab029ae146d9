/*
 * Keeps the routing policy in memory and in its file, and gets the rule-set pairs that
 * country-direct routing needs. A policy is loaded once at construction, and save() is the step
 * that replaces it, stamps a new revision and emits policyChanged. Preparing a country runs in a
 * fixed order: download both files, check them, store them in a new folder, try them in a probe
 * configuration, save the record, then delete folders no longer referenced. Blocking work goes
 * through BlockingIO on copied values, and after awaits a QPointer shows whether the store still
 * exists before its members are used again.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetSettings.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancelledError.h"
#include "Library/core/FileError.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/Sha256.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/core/UuidText.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <exception>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

const SystemLog kKelvraRoutingStoreLog("KelvraRoutingStore");

// Works on its own copy, so the caller's policy stays as it was. The record for cn has its own
// member; other countries share a map keyed by raw value, created on first use, where a newer
// record replaces the older one.
KelvraRoutingPolicy withRecord(KelvraRoutingPolicy policy, KelvraDirectCountry country, const KelvraChinaRuleSets& record)
{
    if (country == KelvraDirectCountry::cn) {
        policy.china = record;
    } else {
        if (!policy.countryRules) {
            policy.countryRules.emplace();
        }
        policy.countryRules->insert(rawValue(country), record);
    }
    return policy;
}

// Writes both files into a new folder of their own and digests them. Blocking.
KelvraChinaRuleSets storeRuleSets(KelvraDirectCountry country, const QByteArray& geosite, const QByteArray& geoip,
    const std::function<void(const QString&)>& protect)
{
    // The fresh UUID folder keeps a new download from overwriting files that the saved policy
    // still points to, even when country and revision are the same.
    const QString directory = KelvraRoutingStore::ruleSetsDirectory() + QLatin1Char('/') + KelvraRoutingStore::combinedRevision()
        + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!FilePath::createPrivatePath(directory)) {
        throw FileError::cannotCreateDirectory(directory);
    }
    const QString geositePath = directory + QLatin1Char('/') + geositeFileName(country);
    const QString geoipPath = directory + QLatin1Char('/') + KelvraRoutingStore::geoipFileName(country);
    AtomicFile::write(geositePath, geosite);
    AtomicFile::write(geoipPath, geoip);
    protect(geositePath);
    protect(geoipPath);
    // The digests are taken from the downloaded bytes, not read back from the files.
    return { KelvraRoutingStore::combinedRevision(), geositePath, geoipPath, Sha256::hex(geosite), Sha256::hex(geoip) };
}

QString probeLinkOrPlaceholder(const std::optional<QString>& link)
{
    return link && !link->isEmpty() ? *link : KelvraRoutingStore::placeholderLink();
}

// The probe configuration's text: the product's configuration of the link in country-direct
// mode with the freshly recorded rule sets, without a per-application filter. Blocking: the
// rewrite reads and hashes both files.
QString probeConfiguration(const ParsedVlessUri& link, KelvraRoutingPolicy policy, KelvraDirectCountry country)
{
    // This mode serves whichever country is passed; directCountry selects the rule sets.
    policy.mode = KelvraRoutingMode::chinaDirect;
    policy.directCountry = country;
    return KelvraProfileImporter::blocking::buildConfiguration(KelvraVlessToRoziRudConverter::configuration(link), policy, std::nullopt).text;
}

// canonicalFilePath() is empty for a file that does not exist, so a record whose file has gone
// falls back to the cleaned path.
QString canonicalPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

void addRecordPaths(QSet<QString>& paths, const std::optional<KelvraChinaRuleSets>& record)
{
    if (record) {
        paths.insert(canonicalPath(record->geositePath));
        paths.insert(canonicalPath(record->geoipPath));
    }
}

// Removes every "rulesets/<revision>/<folder>" holding none of `referenced`, and revision
// folders left empty. Blocking; failures are logged.
void removeRuleSetFolders(const QSet<QString>& referenced)
{
    QDir root(KelvraRoutingStore::ruleSetsDirectory());
    for (const QString& revision : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDir revisionFolder(root.filePath(revision));
        for (const QString& name : revisionFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString folder = canonicalPath(revisionFolder.filePath(name));
            // The added slash makes this a match on whole folder names: a path in "1/abc/" must
            // not keep the folder "1/ab" alive.
            const bool used = std::any_of(referenced.begin(), referenced.end(),
                [&folder](const QString& path) { return path.startsWith(folder + QLatin1Char('/')); });
            if (!used && !QDir(folder).removeRecursively()) {
                kKelvraRoutingStoreLog.warning(QStringLiteral("cannot remove the unused rule sets in %1").arg(folder));
            }
        }
        // rmdir() removes only an empty directory, so a revision that still holds a used folder
        // stays.
        root.rmdir(revision);
    }
}

} // namespace

KelvraRoutingStore& KelvraRoutingStore::shared() { return SharedInstance<KelvraRoutingStore>::get("KelvraRoutingStore"); }

// An empty Environment member selects the production default. load() runs in the body because it
// needs m_file to be settled.
KelvraRoutingStore::KelvraRoutingStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_file(environment.file.isEmpty() ? FilePath::sharedDirectory() + QLatin1Char('/') + fileName : environment.file)
    , m_protect(environment.protect ? std::move(environment.protect) : std::function<void(const QString&)>(KelvraProtectedFile::protect))
    , m_checkConfiguration(environment.checkConfiguration ? std::move(environment.checkConfiguration) : KelvraProfileImporter::validateConfiguration)
{
    load();
}

void KelvraRoutingStore::load()
{
    // Set first, so each early return below leaves a usable policy.
    m_policy = KelvraRoutingPolicy::defaultPolicy();
    if (!QFileInfo::exists(m_file)) {
        return;
    }
    std::optional<KelvraRoutingPolicy> loaded;
    try {
        loaded = KelvraRoutingPolicy::decode(AtomicFile::read(m_file));
    } catch (const std::exception& error) {
        kKelvraRoutingStoreLog.info(QStringLiteral("the routing policy cannot be read: %1").arg(describeError(error)));
        m_fileUnusable = QFileInfo(m_file).isFile();
        return;
    }
    // Only schema version 1 is accepted. A file with version 2 leaves the default in force and
    // sets m_fileUnusable, which makes the next save() move that file aside instead of replacing
    // it.
    if (loaded && loaded->schemaVersion == 1) {
        m_policy = std::move(*loaded);
        return;
    }
    kKelvraRoutingStoreLog.info(QStringLiteral("the routing policy is not usable; starting from the default"));
    m_fileUnusable = true;
}

void KelvraRoutingStore::setUpdating(bool updating)
{
    if (m_updating != updating) {
        m_updating = updating;
        Q_EMIT updatingChanged();
    }
}

QString KelvraRoutingStore::save(KelvraRoutingPolicy policy)
{
    // The revision changes on each save, even when the rest of the policy is equal.
    policy.revision = UuidText::random();
    if (m_fileUnusable && QFileInfo(m_file).isFile()) {
        // A policy nobody could read (or one of a later release) is kept beside the new file.
        kKelvraRoutingStoreLog.warning(QStringLiteral("kept the unusable routing policy as %1").arg(AtomicFile::setAside(m_file)));
    }
    m_fileUnusable = false;
    // An exception here leaves m_policy unchanged and emits no signal, so memory does not run
    // ahead of the file.
    AtomicFile::write(m_file, policy.encode());
    try {
        m_protect(m_file);
    } catch (const std::exception& error) {
        kKelvraRoutingStoreLog.warning(QStringLiteral("saved the routing policy but cannot protect its file: %1").arg(describeError(error)));
    }
    m_policy = std::move(policy);
    Q_EMIT policyChanged();
    return m_policy.revision;
}

QCoro::Task<void> KelvraRoutingStore::prepareCountryRules(KelvraDirectCountry country, CancellationToken cancel)
{
    // A call during a running preparation returns at once without an error, even for another
    // country, so a normal return does not prove that this country's rules were prepared.
    if (m_updating) {
        co_return;
    }
    setUpdating(true);
    const QPointer<KelvraRoutingStore> self(this);
    std::exception_ptr failure;
    try {
        co_await runPreparation(country, cancel);
    } catch (...) {
        // Held back so that the updating flag is cleared before the caller sees the failure.
        failure = std::current_exception();
    }
    // Must come before setUpdating(), which touches members of a store that may be destroyed by
    // now.
    if (!self) {
        throw CancelledError();
    }
    setUpdating(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> KelvraRoutingStore::runPreparation(KelvraDirectCountry country, CancellationToken cancel)
{
    // The store may go while the downloads run (the program quits).
    const QPointer<KelvraRoutingStore> self(this);
    // Both downloads run at once; the geoip one is stopped when the geosite one fails.
    const CancellationToken geositeCancel;
    const CancellationToken geoipCancel;
    // Two separate tokens let the geoip download be stopped alone, while the caller's token still
    // stops both.
    const quint64 cancelLink = cancel.onCancel([geositeCancel, geoipCancel] {
        geositeCancel.cancel();
        geoipCancel.cancel();
    });
    // QCoro tasks start when they are called, so both downloads are under way before the first
    // co_await.
    QCoro::Task<QByteArray> geositeDownload = downloadRuleSet(geositeAddress(country), geositeCancel);
    QCoro::Task<QByteArray> geoipDownload = downloadRuleSet(geoipAddress(country), geoipCancel);
    QByteArray geosite;
    std::exception_ptr geositeFailure;
    try {
        geosite = co_await std::move(geositeDownload);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and dealt with
        // below, where the geoip task is awaited.
        geositeFailure = std::current_exception();
    }
    if (geositeFailure) {
        // The stopped download is still awaited to its end, and its own error is dropped so that
        // the caller gets the geosite failure.
        geoipCancel.cancel();
        try {
            co_await std::move(geoipDownload);
        } catch (...) {
        }
        cancel.remove(cancelLink);
        std::rethrow_exception(geositeFailure);
    }
    std::exception_ptr geoipFailure;
    QByteArray geoip;
    try {
        geoip = co_await std::move(geoipDownload);
    } catch (...) {
        geoipFailure = std::current_exception();
    }
    cancel.remove(cancelLink);
    if (geoipFailure) {
        std::rethrow_exception(geoipFailure);
    }
    if (!self) {
        throw CancelledError();
    }
    cancel.throwIfCancelled();

    // Both files are checked before either is written, so a refusal leaves no folder behind.
    ruleSetFileCheck(geosite);
    ruleSetFileCheck(geoip);
    // The captures are copies, m_protect included, so the worker never reaches into the store.
    const KelvraChinaRuleSets record = co_await BlockingIO::run(
        [country, geosite, geoip, protect = m_protect] { return storeRuleSets(country, geosite, geoip, protect); });
    if (!self) {
        throw CancelledError();
    }

    const ParsedVlessUri link = KelvraVlessToRoziRudConverter::parse(probeLinkOrPlaceholder(m_probeLink));
    // The new record goes into a copy; m_policy stays as it is until the probe has been accepted.
    const KelvraRoutingPolicy recorded = withRecord(m_policy, country, record);
    const QString probe = co_await BlockingIO::run([link, recorded, country] { return probeConfiguration(link, recorded, country); });
    if (!self) {
        throw CancelledError();
    }
    // A copy: a coroutine lambda's captures live in its closure, which the store may take
    // with it while the check runs.
    const auto checkConfiguration = m_checkConfiguration;
    // If this throws, the saved policy and the files it names remain in use.
    co_await checkConfiguration(probe);
    if (!self) {
        throw CancelledError();
    }
    cancel.throwIfCancelled();

    // Applied to m_policy as it is now, not to the copy made for the probe: a custom rule added
    // while the check ran would otherwise be lost.
    save(withRecord(m_policy, country, record));
    // Has to follow the save: only then is the new folder referenced and the replaced one free to
    // go.
    co_await removeUnreferencedRuleSets();
}

QCoro::Task<void> KelvraRoutingStore::removeUnreferencedRuleSets()
{
    QSet<QString> referenced;
    addRecordPaths(referenced, m_policy.china);
    if (m_policy.countryRules) {
        for (const KelvraChinaRuleSets& record : *m_policy.countryRules) {
            addRecordPaths(referenced, record);
        }
    }
    try {
        co_await BlockingIO::run([referenced]() mutable {
            // Folders named by these paths are kept too, even if the policy has moved on. If
            // collecting them throws, removal is not reached and nothing is deleted.
            for (const QString& path : KelvraProfileImporter::blocking::referencedRuleSetPaths()) {
                referenced.insert(canonicalPath(path));
            }
            removeRuleSetFolders(referenced);
        });
    } catch (const std::exception& error) {
        kKelvraRoutingStoreLog.warning(QStringLiteral("cannot remove unused rule sets: %1").arg(describeError(error)));
    }
}

// Names the folder level above the UUID, so changing either revision starts a new one: "a" and "b"
// give "a-b".
QString KelvraRoutingStore::combinedRevision() { return geositeRevision + QLatin1Char('-') + geoipRevision; }

// The base is joined without a separator, so ruleSetBase() has to end in a slash.
QString KelvraRoutingStore::geositeAddress(KelvraDirectCountry country)
{
    return KelvraRuleSetSettings::ruleSetBase() + QStringLiteral("rozi-geosite/") + geositeRevision + QLatin1Char('/')
        + geositeFileName(country);
}

QString KelvraRoutingStore::geoipAddress(KelvraDirectCountry country)
{
    return KelvraRuleSetSettings::ruleSetBase() + QStringLiteral("rozi-geoip/") + geoipRevision + QLatin1Char('/')
        + geoipFileName(country);
}

QString KelvraRoutingStore::geoipFileName(KelvraDirectCountry country)
{
    return QStringLiteral("geoip-") + rawValue(country) + QStringLiteral(".srs");
}

QString KelvraRoutingStore::ruleSetsDirectory() { return FilePath::sharedDirectory() + QStringLiteral("/rulesets"); }

// Lets the rule sets be probed when no link is set.
QString KelvraRoutingStore::placeholderLink()
{
    return QStringLiteral("vless://00000000-0000-4000-8000-000000000000@probe.example.com:443"
                          "?security=reality&sni=www.example.com&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
}

} // namespace kelvra
