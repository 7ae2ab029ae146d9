/*
 * Makes content that a version number fixes completely, writes it through the program's stores,
 * and turns loaded content back into its number. Each versionOf function takes the number from one
 * small part, rebuilds that version's whole content and compares, so a cut or mixed file throws
 * instead of passing for a version. loadedVersion asks the stores; versionOnDisk parses the file's
 * bytes itself, except for the tunnel state and the preferences, which it also reads through their
 * stores. prepare has to come first, since later calls look up the profile record, the owner and
 * the kept values. 0 means nothing written yet, so versions start at 1.
 */
#include "tests/hostile/KilledFile.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace kelvra::test {
namespace {

// One value serves as the owner set in prepare, the owner inside each prepared profile and the
// owner the cache is decoded for; they have to agree.
const QString kOwner = QStringLiteral("5d41402abc4b2a76b9719d911017c592ae2b2f7c3e4a5b6c7d8e9f0a1b2c3d4e");
const QString kSuite = QStringLiteral("kelvra_kill");
const QString kSuiteKey = QStringLiteral("killed");
// Set once by prepare and not touched by writeVersion, so its absence shows that a rewrite of
// kSuiteKey lost its neighbour.
const QString kKeptKey = QStringLiteral("kept");
constexpr qint64 kSelectedProfile = 7;
// Fixed, so that the writer and the test process derive the same ids from the same names.
const QUuid kNamespace = QUuid::fromString(QStringLiteral("{8f6f2a57-2d0b-4b5e-9a3c-1f4e6d7c8b9a}"));

// Callers use an optional straight after their check without a return of their own, which holds
// only because this function always throws.
[[noreturn]] void broken(KilledFile file, const QString& what)
{
    throw DomainError(QStringLiteral("KillTest"), 1, QStringLiteral("%1: %2").arg(nameOf(file), what));
}

// Version N's filler: long enough that writing it takes a moment.
QString padding(qint64 version, qsizetype size)
{
    const QString unit = QString::number(version) + QLatin1Char(':');
    QString text;
    // The last append may run past size by less than one unit, so room for one more unit avoids a
    // reallocation.
    text.reserve(size + unit.size());
    while (text.size() < size) {
        text += unit;
    }
    // Cuts the overshoot: version 12 with size 8 grows to "12:12:12:" (9 characters) and ends as
    // "12:12:12".
    text.truncate(size);
    return text;
}

// A name-based id: version 3, index 0 hashes "3-0", and the same pair gives the same id in any
// process. A random id could not be rebuilt for the comparison.
QUuid idOf(qint64 version, int index)
{
    return QUuid::createUuidV5(kNamespace, QStringLiteral("%1-%2").arg(version).arg(index));
}

// "N:" followed by version N's filler; 0 for absent text, and a failure for anything else.
qint64 versionOfText(KilledFile file, const std::optional<QString>& text, qsizetype paddingSize)
{
    if (!text) {
        return 0;
    }
    // Text without a leading number converts to 0 and is refused by the check below.
    const qint64 version = text->section(QLatin1Char(':'), 0, 0).toLongLong();
    // Compares the whole text, not just its head: version 3 with a padding of 4 has to be exactly
    // "3:3:3:", so a missing tail or a foreign one fails.
    if (version <= 0 || *text != QString::number(version) + QLatin1Char(':') + padding(version, paddingSize)) {
        broken(file, QStringLiteral("a text of no version: %1").arg(text->left(40)));
    }
    return version;
}

// The counterpart of versionOfText. Writer and reader have to pass the same paddingSize for a
// kind, or a good text is refused.
QString versionText(qint64 version, qsizetype paddingSize)
{
    return QString::number(version) + QLatin1Char(':') + padding(version, paddingSize);
}

// ---- profile content ----

QByteArray profileContent(qint64 version)
{
    return QJsonDocument(QJsonObject { { "version", version }, { "padding", padding(version, 96 * 1024) } }).toJson();
}

// Looks the record up again on each call, so a record lost along the way is reported as such, with
// a code other than the one broken uses.
Profile selectedProfile()
{
    const auto profile = ProfileManager::blocking::get(kSelectedProfile);
    if (!profile) {
        throw DomainError(QStringLiteral("KillTest"), 2, QStringLiteral("the profile record is gone"));
    }
    return *profile;
}

qint64 versionOfProfileText(const QByteArray& text)
{
    // Bytes that are not valid JSON give an empty object and so version 0, which means a truncated
    // file ends in the failure below and not in a parse error here.
    const qint64 version = QJsonDocument::fromJson(text).object().value(QLatin1String("version")).toInteger();
    if (version <= 0 || text != profileContent(version)) {
        broken(KilledFile::profileContent, QStringLiteral("content of no version (%1 bytes)").arg(text.size()));
    }
    return version;
}

// ---- tunnel state ----

KelvraPreparedProfile preparedProfile(qint64 version)
{
    KelvraPreparedProfile prepared;
    // The region id carries the number that versionOfTunnelState reads back; countryName supplies
    // the bulk.
    prepared.regionID = QStringLiteral("region-%1").arg(version);
    prepared.countryName = padding(version, 8 * 1024);
    prepared.countryCode = QStringLiteral("NL");
    prepared.ownerID = kOwner;
    prepared.preparationID = idOf(version, 0).toString(QUuid::WithoutBraces);
    prepared.routingRevision = QStringLiteral("rev-%1").arg(version);
    return prepared;
}

qint64 versionOfTunnelState()
{
    // Checked before the prepared profile, so that a state file that lost everything is reported
    // and not taken for version 0.
    if (KelvraTunnelStateStore::shared().ownerID() != kOwner) {
        broken(KilledFile::tunnelState, QStringLiteral("the account owner was lost"));
    }
    const auto prepared = KelvraTunnelStateStore::shared().prepared();
    if (!prepared) {
        return 0;
    }
    // Takes what follows the first hyphen: "region-12" gives 12.
    const qint64 version = prepared->regionID.section(QLatin1Char('-'), 1).toLongLong();
    if (version <= 0 || *prepared != preparedProfile(version)) {
        broken(KilledFile::tunnelState, QStringLiteral("a prepared profile of no version"));
    }
    return version;
}

// ---- catalog cache ----

QList<KelvraServerProfile> catalog(qint64 version)
{
    QList<KelvraServerProfile> profiles;
    for (int i = 0; i < 60; ++i) {
        KelvraServerProfile profile;
        // The version is repeated in the id, name and link of every entry, so a list mixed from
        // two versions cannot equal either. The first id is the one versionOfCatalog reads.
        profile.id = QStringLiteral("s%1-v%2").arg(i).arg(version);
        profile.countryName = QStringLiteral("Country %1 #%2").arg(i).arg(version);
        profile.vlessUri = QStringLiteral("vless://%1@s%2.example.net:443?security=reality&sni=www.example.com&pbk=%3")
                               .arg(idOf(version, i).toString(QUuid::WithoutBraces))
                               .arg(i)
                               .arg(padding(version, 200));
        profile.countryCode = QStringLiteral("DE");
        profiles.append(profile);
    }
    return profiles;
}

qint64 versionOfCatalog(const std::optional<QList<KelvraServerProfile>>& profiles)
{
    if (!profiles) {
        return 0;
    }
    // "s0-v12" gives 12. An empty list gives 0 and fails below, unlike an absent list, which
    // counts as not written yet.
    const qint64 version = profiles->isEmpty() ? 0 : profiles->front().id.section(QLatin1Char('v'), 1).toLongLong();
    if (version <= 0 || *profiles != catalog(version)) {
        broken(KilledFile::catalogCache, QStringLiteral("a catalog of no version"));
    }
    return version;
}

// ---- routing policy ----

KelvraRoutingPolicy routingPolicy(qint64 version)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    // Any mode but fullVPN keeps a written policy apart from the one versionOfRouting takes as not
    // written yet.
    policy.mode = KelvraRoutingMode::customRules;
    for (int i = 0; i < 150; ++i) {
        policy.rules.append({ idOf(version, i), KelvraRoutingRule::Kind::domainSuffix,
            QStringLiteral("r%1.v%2.example").arg(i).arg(version), KelvraRoutingAction::direct });
    }
    return policy;
}

qint64 versionOfRouting(const KelvraRoutingPolicy& policy)
{
    // Both conditions are needed: a policy in another mode that has lost its rules must fail and
    // not count as version 0.
    if (policy.mode == KelvraRoutingMode::fullVPN && policy.rules.isEmpty()) {
        return 0;
    }
    // "r0.v12.example" is cut after the v to "12.example" and then before the dot to "12".
    const qint64 version = policy.rules.isEmpty() ? 0 : policy.rules.front().value.section(QLatin1Char('v'), 1).section(QLatin1Char('.'), 0, 0).toLongLong();
    KelvraRoutingPolicy expected = routingPolicy(version);
    // routingPolicy does not derive a revision from the version, so the loaded one is taken over
    // and only the rest is compared.
    expected.revision = policy.revision;
    if (version <= 0 || policy != expected) {
        broken(KilledFile::routingStore, QStringLiteral("a policy of no version"));
    }
    return version;
}

// ---- per-application filter ----

KelvraAppFilterPolicy appFilterPolicy(qint64 version)
{
    KelvraAppFilterPolicy policy;
    for (int i = 0; i < 60; ++i) {
        KelvraAppFilterRule rule;
        rule.id = idOf(version, i);
        rule.kind = KelvraAppFilterRule::Kind::executable;
        rule.displayName = QStringLiteral("program %1 of version %2").arg(i).arg(version);
        rule.executablePath = QStringLiteral("/opt/kill-test/v%1/program-%2").arg(version).arg(i);
        rule.resolvedExecutablePaths = { *rule.executablePath };
        rule.action = KelvraAppFilterAction::direct;
        // Derived from the version and not from the clock, because the reader has to rebuild the
        // same moment; each version is one millisecond later than the one before.
        rule.createdAt = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000 + version, Qt::UTC);
        policy.rules.append(rule);
    }
    return policy;
}

qint64 versionOfAppFilter(const KelvraAppFilterPolicy& policy)
{
    if (policy.rules.isEmpty()) {
        return 0;
    }
    // Split at the slashes, "/opt/kill-test/v12/program-0" has an empty field 0 and "v12" as field
    // 3; dropping the v leaves 12. A rule without a path gives 0 and fails.
    const qint64 version = policy.rules.front().executablePath.value_or(QString()).section(QLatin1Char('/'), 3, 3).mid(1).toLongLong();
    KelvraAppFilterPolicy expected = appFilterPolicy(version);
    // As with routing, the revision is left out of the comparison by copying the loaded one.
    expected.revision = policy.revision;
    if (version <= 0 || policy != expected) {
        broken(KilledFile::appFilterStore, QStringLiteral("a policy of no version"));
    }
    return version;
}

// ---- diagnostics journal ----

QString journalLine(qint64 number) { return QStringLiteral("line %1 %2").arg(number).arg(padding(number, 120)); }

// The journal grows by one line per version, so its version is the number of its last line, and
// the lines before it have to be the unbroken run that leads up to it. A skipped or repeated
// version is therefore refused.
qint64 versionOfJournal(const QStringList& lines)
{
    if (lines.isEmpty()) {
        return 0;
    }
    const qint64 version = lines.back().section(QLatin1Char(' '), 1, 1).toLongLong();
    QStringList expected;
    for (qint64 n = std::max<qint64>(1, version - KelvraDiagnosticsJournal::maximumLines + 1); n <= version; ++n) {
        expected.append(journalLine(n));
    }
    if (version <= 0 || lines != expected) {
        broken(KilledFile::diagnosticsJournal, QStringLiteral("lines of no version"));
    }
    return version;
}

QString sharedFile(const QString& name) { return FilePath::sharedDirectory() + QLatin1Char('/') + name; }
QString suiteFile() { return FilePath::settingsDirectory() + QLatin1Char('/') + kSuite + QStringLiteral(".json"); }

} // namespace

QString nameOf(KilledFile file)
{
    switch (file) {
    case KilledFile::profileContent: return QStringLiteral("profileContent");
    case KilledFile::tunnelState: return QStringLiteral("tunnelState");
    case KilledFile::userDefaults: return QStringLiteral("userDefaults");
    case KilledFile::sharedPreferences: return QStringLiteral("sharedPreferences");
    case KilledFile::catalogCache: return QStringLiteral("catalogCache");
    case KilledFile::routingStore: return QStringLiteral("routingStore");
    case KilledFile::appFilterStore: return QStringLiteral("appFilterStore");
    case KilledFile::diagnosticsJournal: return QStringLiteral("diagnosticsJournal");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Searches by nameOf, so the spelling of each name is kept in one place; an unknown name gives
// nullopt.
std::optional<KilledFile> killedFileNamed(const QString& name)
{
    for (const KilledFile file : allKilledFiles) {
        if (nameOf(file) == name) {
            return file;
        }
    }
    return std::nullopt;
}

void prepare(KilledFile file)
{
    switch (file) {
    case KilledFile::profileContent: {
        Profile profile;
        profile.id = kSelectedProfile;
        profile.name = QStringLiteral("Kelvra");
        // The content file itself is not made here, which is why readers treat a missing one as
        // version 0.
        profile.path = Profile::ownContentPath(kSelectedProfile);
        ProfileManager::blocking::create(profile);
        break;
    }
    case KilledFile::tunnelState:
    // The cache needs the owner too: versionOnDisk decodes it for kOwner.
    case KilledFile::catalogCache:
        KelvraTunnelStateStore::shared().setOwner(kOwner);
        break;
    case KilledFile::userDefaults:
        UserDefaults::suite(kSuite).set(kKeptKey, QStringLiteral("yes"));
        UserDefaults::suite(kSuite).synchronize();
        break;
    case KilledFile::sharedPreferences:
        SharedPreferences::selectedProfileID.set(kSelectedProfile);
        break;
    case KilledFile::routingStore:
    case KilledFile::appFilterStore:
    case KilledFile::diagnosticsJournal:
        break;
    }
}

void writeVersion(KilledFile file, qint64 version)
{
    switch (file) {
    case KilledFile::profileContent:
        // Goes through the profile's own write, so the path comes from the stored record that
        // prepare created.
        selectedProfile().write(QString::fromUtf8(profileContent(version)));
        break;
    case KilledFile::tunnelState:
        KelvraTunnelStateStore::shared().setPrepared(preparedProfile(version));
        break;
    case KilledFile::userDefaults:
        UserDefaults::suite(kSuite).set(kSuiteKey, versionText(version, 16 * 1024));
        UserDefaults::suite(kSuite).synchronize();
        break;
    case KilledFile::sharedPreferences:
        SharedPreferences::cachedUpdateInfo.set(versionText(version, 64 * 1024));
        break;
    case KilledFile::catalogCache:
        KelvraCatalogCache::save(catalog(version), [](const QString&) {});
        break;
    case KilledFile::routingStore: {
        // Static, so one store lives through all the writes of this process, while loadedVersion
        // makes a new one for each reading.
        static KelvraRoutingStore store;
        store.save(routingPolicy(version));
        break;
    }
    case KilledFile::appFilterStore: {
        static KelvraAppFilterStore store(sharedFile(KelvraAppFilterStore::fileName));
        store.save(appFilterPolicy(version));
        break;
    }
    case KilledFile::diagnosticsJournal: {
        // Held across the append, as loadedVersion holds it across linesLocked, since the journal
        // is shared with its writing thread.
        const std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        KelvraDiagnosticsJournal::appendLocked(journalLine(version));
        break;
    }
    }
}

void completeWrites(KilledFile file)
{
    if (file == KilledFile::diagnosticsJournal) {
        KelvraDiagnosticsJournal::flush();
    }
}

qint64 loadedVersion(KilledFile file)
{
    switch (file) {
    case KilledFile::profileContent:
        // The record exists from prepare on but the content only from the first write, so the
        // file's existence is checked before it is read.
        return QFile::exists(selectedProfile().contentPath()) ? versionOfProfileText(selectedProfile().read().toUtf8()) : 0;
    case KilledFile::tunnelState:
        return versionOfTunnelState();
    case KilledFile::userDefaults: {
        // Checked first, because a suite that lost all its values would otherwise look like one
        // not written yet.
        if (UserDefaults::suite(kSuite).string(kKeptKey) != QStringLiteral("yes")) {
            broken(file, QStringLiteral("the value beside the rewritten one was lost"));
        }
        return versionOfText(file, UserDefaults::suite(kSuite).string(kSuiteKey), 16 * 1024);
    }
    case KilledFile::sharedPreferences: {
        if (SharedPreferences::selectedProfileID.get() != kSelectedProfile) {
            broken(file, QStringLiteral("the preference beside the rewritten one was lost"));
        }
        const QString text = SharedPreferences::cachedUpdateInfo.get();
        // An unset preference arrives here as empty text; it is turned into an absent one so that
        // it counts as version 0 and not as broken text.
        return versionOfText(file, text.isEmpty() ? std::nullopt : std::optional(text), 64 * 1024);
    }
    case KilledFile::catalogCache:
        return versionOfCatalog(KelvraCatalogCache::load());
    case KilledFile::routingStore:
        return versionOfRouting(KelvraRoutingStore().policy());
    case KilledFile::appFilterStore: {
        KelvraAppFilterStore store(sharedFile(KelvraAppFilterStore::fileName));
        // Asked before the policy, since an empty policy after a failed load would pass for
        // version 0.
        if (store.loadError()) {
            broken(file, *store.loadError());
        }
        return versionOfAppFilter(store.policy());
    }
    case KilledFile::diagnosticsJournal: {
        const std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
        return versionOfJournal(KelvraDiagnosticsJournal::linesLocked());
    }
    }
    return 0;
}

QString filePath(KilledFile file)
{
    switch (file) {
    case KilledFile::profileContent:
        return selectedProfile().contentPath();
    case KilledFile::tunnelState:
        return sharedFile(QStringLiteral("kelvra_tunnel_state.json"));
    case KilledFile::userDefaults:
        return suiteFile();
    case KilledFile::sharedPreferences:
        return FilePath::sharedDirectory() + QStringLiteral("/kelvra.db");
    case KilledFile::catalogCache:
        return sharedFile(KelvraCatalogCacheCodec::fileName);
    case KilledFile::routingStore:
        return sharedFile(KelvraRoutingStore::fileName);
    case KilledFile::appFilterStore:
        return sharedFile(KelvraAppFilterStore::fileName);
    case KilledFile::diagnosticsJournal:
        return KelvraDiagnosticsJournal::filePath();
    }
    return {};
}

qint64 versionOnDisk(KilledFile file)
{
    const QString path = filePath(file);
    // The database is excepted: loadedVersion also demands the kept preference, so a missing
    // database is not simply reported as version 0.
    if (file != KilledFile::sharedPreferences && !QFile::exists(path)) {
        return 0;
    }
    switch (file) {
    case KilledFile::profileContent:
        return versionOfProfileText(AtomicFile::read(path));
    case KilledFile::tunnelState:
        return versionOfTunnelState();
    case KilledFile::userDefaults: {
        const QJsonDocument document = QJsonDocument::fromJson(AtomicFile::read(path));
        // A truncated file parses to no object at all, while an intact one still has to contain
        // the value prepare wrote.
        if (!document.isObject() || document.object().value(kKeptKey).toString() != QStringLiteral("yes")) {
            broken(file, QStringLiteral("the settings file does not read, or lost the value beside the rewritten one"));
        }
        const QJsonValue value = document.object().value(kSuiteKey);
        return versionOfText(file, value.isString() ? std::optional(value.toString()) : std::nullopt, 16 * 1024);
    }
    case KilledFile::sharedPreferences:
        return loadedVersion(file);
    case KilledFile::catalogCache: {
        const auto profiles = KelvraCatalogCacheCodec::decode(AtomicFile::read(path), kOwner, QDateTime::currentMSecsSinceEpoch());
        if (!profiles) {
            broken(file, QStringLiteral("the cache does not read"));
        }
        return versionOfCatalog(profiles);
    }
    case KilledFile::routingStore: {
        const auto policy = KelvraRoutingPolicy::decode(AtomicFile::read(path));
        if (!policy) {
            broken(file, QStringLiteral("the policy does not read"));
        }
        return versionOfRouting(*policy);
    }
    case KilledFile::appFilterStore: {
        const KelvraAppFilterPolicy policy = KelvraAppFilterPolicy::decode(AtomicFile::read(path));
        policy.validate();
        return versionOfAppFilter(policy);
    }
    case KilledFile::diagnosticsJournal: {
        const QByteArray bytes = AtomicFile::read(path);
        // The last argument turns parse exceptions off: bad input gives a discarded value, which
        // is no array and is reported below.
        const nlohmann::json array = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!array.is_array()) {
            broken(file, QStringLiteral("the journal does not read"));
        }
        QStringList lines;
        for (const nlohmann::json& line : array) {
            // An entry that is no string becomes an empty line, which equals no journalLine, so
            // the comparison fails instead of the entry being skipped.
            lines.append(line.is_string() ? QString::fromStdString(line.get<std::string>()) : QString());
        }
        return versionOfJournal(lines);
    }
    }
    return 0;
}

bool isCompanion(KilledFile file, const QString& name)
{
    const QString base = QFileInfo(filePath(file)).fileName();
    if (file == KilledFile::sharedPreferences) {
        // SQLite's own side files, such as "kelvra.db-wal". Names are compared whole, so a
        // temporary file that merely starts like the database is not excused.
        return name == base + QStringLiteral("-wal") || name == base + QStringLiteral("-shm") || name == base + QStringLiteral("-journal");
    }
    return file == KilledFile::userDefaults && name == base + QStringLiteral(".lock");
}

} // namespace kelvra::test
