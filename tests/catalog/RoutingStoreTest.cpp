/*
 * Drives KelvraRoutingStore through loading, saving and preparing the rule sets of a direct
 * country, mostly against a local HTTP server. A preparation downloads two files, writes them to a
 * folder of its own, has a probe configuration checked and then records paths and digests in the
 * policy. The tests break this chain at one step after another and look at what is left: the
 * error, the policy in memory, the policy file and the folders on disk. The store's environment
 * takes a policy path, a protection step and a configuration check, and an empty entry selects the
 * default.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/account/KelvraUrlError.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Sha256.h"
#include "Library/engine/ZovavuError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;
using Failure = KelvraRoutingError::Case;

namespace {

// The host differs from the placeholder's probe.example.com, so the server in a probe
// configuration shows which link it was built from.
const QString kRegionLink = QStringLiteral(
    "vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@region.example.net:443?security=reality&sni=www.example.com&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");

// The given data follows a four-byte header, so different data gives different digests under the
// same valid start.
QByteArray ruleSet(const QByteArray& data) { return QByteArray("SRS\x02", 4) + data; }

QString geositePath(KelvraDirectCountry country)
{
    // The name comes from geositeFileName because it does not follow one pattern: cn gives
    // geosite-cn.srs, while ir and ru give geosite-category-ir.srs and geosite-category-ru.srs.
    return QStringLiteral("/sets/rozi-geosite/") + KelvraRoutingStore::geositeRevision + QLatin1Char('/') + geositeFileName(country);
}

QString geoipPath(KelvraDirectCountry country)
{
    return QStringLiteral("/sets/rozi-geoip/") + KelvraRoutingStore::geoipRevision + QStringLiteral("/geoip-") + rawValue(country)
        + QStringLiteral(".srs");
}

// Serves both rule sets of a country.
void serveRuleSets(FixtureServer& server, KelvraDirectCountry country, const QByteArray& tag = "one")
{
    server.on("GET", geositePath(country), FixtureResponse::text(200, ruleSet("geosite " + tag)));
    server.on("GET", geoipPath(country), FixtureResponse::text(200, ruleSet("geoip " + tag)));
}

QString routingFile() { return FilePath::sharedDirectory() + QStringLiteral("/kelvra_routing.json"); }

QString revisionFolder() { return KelvraRoutingStore::ruleSetsDirectory() + QLatin1Char('/') + KelvraRoutingStore::combinedRevision(); }

// One entry stands for one preparation that got as far as writing. A missing revision folder gives
// an empty list, so the count is 0 then, not an error.
QStringList preparationFolders() { return QDir(revisionFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

// Looks at the top directory itself, so a false result means that not even an empty folder was
// made.
bool ruleSetsExist() { return QFileInfo::exists(KelvraRoutingStore::ruleSetsDirectory()); }

// An error of another type gives nullopt, which lets a test tell a refused rule set from a failed
// transfer.
std::optional<Failure> routingFailure(std::exception_ptr error)
{
    const auto routing = as<KelvraRoutingError>(error);
    return routing ? std::optional(routing->errorCase()) : std::nullopt;
}

struct RoutingStoreTest : ::testing::Test {
    CatalogServiceFixture fixture;
};

// The engine's real check, remembering the texts it was given.
struct RecordingCheck {
    QStringList texts;
    // The returned function points back to this object, so the object must outlive the store; the
    // tests declare it first for that reason. The text is taken by value and so stays in the
    // coroutine across the wait.
    std::function<QCoro::Task<void>(QString)> function()
    {
        return [this](QString text) -> QCoro::Task<void> {
            texts.append(text);
            co_await BlockingIO::run(checkConfigurationTask(text));
        };
    }
};

} // namespace

TEST_F(RoutingStoreTest, StartsFromTheDefaultWhenTheFileIsUnusable)
{
    // No file, an object without the needed fields, JSON cut off in the middle, and a complete
    // policy whose schema version is 2. The last one asks for customRules, so reading it by
    // mistake would show in the mode.
    const std::vector<std::optional<QByteArray>> files { std::nullopt, QByteArray("{}"), QByteArray(R"({"schemaVersion":1,"mode":"full)"),
        KelvraRoutingPolicy { 2, KelvraRoutingMode::customRules, QStringLiteral("R"), {}, {}, {}, {} }.encode() };
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes.value_or("(no file)").toStdString());
        // The file of the previous round would otherwise still be there for the next one.
        QFile::remove(routingFile());
        if (bytes) {
            writeFile(routingFile(), *bytes);
        }
        KelvraRoutingStore store;
        EXPECT_EQ(store.policy().mode, KelvraRoutingMode::fullVPN);
        EXPECT_EQ(store.policy().schemaVersion, 1);
        EXPECT_TRUE(store.policy().rules.isEmpty());
        // 36 is the length of a UUID text without braces: 32 hex digits and four hyphens.
        EXPECT_EQ(store.policy().revision.size(), 36);
        EXPECT_FALSE(store.updating());
        // Loading must not write: a missing file stays missing, and an unusable one keeps its
        // bytes until something is saved.
        EXPECT_EQ(QFileInfo::exists(routingFile()), bytes.has_value());
        if (bytes) {
            EXPECT_EQ(readFile(routingFile()), *bytes);
        }
    }
}

TEST_F(RoutingStoreTest, SavesUnderANewRevisionAndLoadsItAgain)
{
    KelvraRoutingStore store;
    QSignalSpy published(&store, &KelvraRoutingStore::policyChanged);
    KelvraRoutingPolicy policy = store.policy();
    policy.mode = KelvraRoutingMode::customRules;
    const QString first = store.save(policy);
    // The same policy value is saved twice. The revision it carries is not reused, since each save
    // makes a new one and returns it.
    const QString second = store.save(policy);

    EXPECT_NE(first, second);
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(store.policy().revision, second);
    // Only the owner may read or write the policy file.
    EXPECT_EQ(posixMode(routingFile()), 0600);
    // A fresh store can know the policy only from the file, so equality here covers the whole
    // round trip.
    EXPECT_EQ(KelvraRoutingStore().policy(), store.policy());
}

TEST_F(RoutingStoreTest, AFailedWriteKeepsTheOldPolicyAndAFailedProtectionStillPublishes)
{
    // A folder at the path of the policy file makes the write fail without touching any
    // permissions.
    const QString blocked = home() + QStringLiteral("/routing-as-folder");
    QDir().mkpath(blocked);
    KelvraRoutingStore unwritable({ blocked, {}, {} });
    const KelvraRoutingPolicy before = unwritable.policy();
    KelvraRoutingPolicy changed = before;
    changed.mode = KelvraRoutingMode::customRules;
    EXPECT_TRUE(as<DomainError>(failureOfCall([&] { unwritable.save(changed); })));
    // The policy in memory may change only after the write succeeded; otherwise the program would
    // run with rules that are gone after a restart.
    EXPECT_EQ(unwritable.policy(), before);

    // Here the protection step fails after the new bytes are in place. Keeping the old policy
    // would leave memory and file apart, so save returns normally and publishes the new one.
    KelvraRoutingStore unprotectable({ {}, [](const QString&) { throw DomainError(QStringLiteral("KelvraFiles"), 10, QStringLiteral("no")); }, {} });
    const QString revision = unprotectable.save(changed);
    EXPECT_EQ(unprotectable.policy().revision, revision);
    EXPECT_EQ(KelvraRoutingPolicy::decode(readFile(routingFile())), unprotectable.policy());
}

TEST_F(RoutingStoreTest, PreparesADirectCountryAndRecordsItsRuleSets)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    RecordingCheck check;
    // The recording check still runs the real one, so the preparation passes only if the engine
    // accepts the probe.
    KelvraRoutingStore store({ {}, {}, check.function() });
    const QString revisionBefore = store.policy().revision;
    QSignalSpy updating(&store, &KelvraRoutingStore::updatingChanged);

    await(store.prepareCountryRules(KelvraDirectCountry::cn));

    const KelvraRoutingPolicy& policy = store.policy();
    ASSERT_TRUE(policy.china);
    // Preparing makes a country available but does not switch to it: the mode and the chosen
    // country stay as they were.
    EXPECT_EQ(policy.mode, KelvraRoutingMode::fullVPN);
    EXPECT_FALSE(policy.directCountry);
    EXPECT_FALSE(policy.countryRules);
    EXPECT_NE(policy.revision, revisionBefore);
    EXPECT_EQ(policy.china->revision, KelvraRoutingStore::combinedRevision());
    // The combined revision holds the two pinned revisions of 40 characters and one character
    // more: 40 + 1 + 40 = 81.
    EXPECT_EQ(policy.china->revision.size(), 81);

    const QStringList folders = preparationFolders();
    ASSERT_EQ(folders.size(), 1);
    // The folder name is a UUID, so a new preparation never writes into files that a running
    // configuration may have open.
    EXPECT_TRUE(QUuid::fromString(folders[0]).isNull() == false);
    const QString folder = revisionFolder() + QLatin1Char('/') + folders[0];
    EXPECT_EQ(policy.china->geositePath, folder + QStringLiteral("/geosite-cn.srs"));
    EXPECT_EQ(policy.china->geoipPath, folder + QStringLiteral("/geoip-cn.srs"));
    EXPECT_EQ(readFile(policy.china->geositePath), ruleSet("geosite one"));
    // The digest is taken over the complete file, header included.
    EXPECT_EQ(policy.china->geositeSHA256, Sha256::hex(ruleSet("geosite one")));
    EXPECT_EQ(policy.china->geoipSHA256, Sha256::hex(ruleSet("geoip one")));
    EXPECT_EQ(posixMode(policy.china->geositePath), 0600);
    EXPECT_EQ(posixMode(policy.china->geoipPath), 0600);
    EXPECT_EQ(KelvraRoutingPolicy::decode(readFile(routingFile())), policy);

    // The probe: the placeholder server in country-direct mode over the new files.
    ASSERT_EQ(check.texts.size(), 1);
    const nlohmann::json probe = nlohmann::json::parse(check.texts[0].toStdString());
    EXPECT_EQ(probe["outbounds"][0]["server"], "probe.example.com");
    // The geosite set comes first and the geoip set second in the probe's list; the two indexes
    // here rely on that order.
    EXPECT_EQ(probe["route"]["rule_set"][0]["path"], policy.china->geositePath.toStdString());
    EXPECT_EQ(probe["route"]["rule_set"][1]["tag"], "geoip-cn");

    EXPECT_FALSE(store.updating());
    // One change when the preparation starts and one when it ends.
    EXPECT_EQ(updating.count(), 2);
    // The rule set host must not be sent the account's credentials.
    EXPECT_TRUE(fixture.server.requests(geositePath(KelvraDirectCountry::cn)).at(0).header("Authorization").isEmpty());
}

TEST_F(RoutingStoreTest, CountriesGoToTheirOwnEntries)
{
    for (const auto country : allDirectCountries) {
        serveRuleSets(fixture.server, country, rawValue(country).toUtf8());
    }
    KelvraRoutingStore store;
    await(store.prepareCountryRules(KelvraDirectCountry::ru));
    ASSERT_TRUE(store.policy().countryRules);
    // Countries other than cn are kept in a map under their raw value, while cn has a field of its
    // own.
    EXPECT_EQ(store.policy().countryRules->keys(), QStringList { QStringLiteral("ru") });
    EXPECT_FALSE(store.policy().china);

    await(store.prepareCountryRules(KelvraDirectCountry::ir));
    // The keys come in sorted order, not in the order of preparation: ru was prepared first and
    // still stands second.
    EXPECT_EQ(store.policy().countryRules->keys(), (QStringList { QStringLiteral("ir"), QStringLiteral("ru") }));
    EXPECT_TRUE(store.policy().countryRules->value(QStringLiteral("ir")).geositePath.endsWith(QStringLiteral("/geosite-category-ir.srs")));

    const auto countryRules = store.policy().countryRules;
    await(store.prepareCountryRules(KelvraDirectCountry::cn));
    EXPECT_TRUE(store.policy().china);
    // Recording cn must leave the map as it was. Three folders remain because the policy still
    // refers to each of them.
    EXPECT_EQ(store.policy().countryRules, countryRules);
    EXPECT_EQ(preparationFolders().size(), 3);
}

TEST_F(RoutingStoreTest, UsesTheSelectedRegionsLinkForTheProbe)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    RecordingCheck check;
    KelvraRoutingStore store({ {}, {}, check.function() });
    store.setProbeLink(kRegionLink);
    await(store.prepareCountryRules(KelvraDirectCountry::cn));
    // An empty link brings the placeholder back; the link of the previous preparation must not
    // linger.
    store.setProbeLink(QString());
    await(store.prepareCountryRules(KelvraDirectCountry::cn));

    ASSERT_EQ(check.texts.size(), 2);
    EXPECT_EQ(nlohmann::json::parse(check.texts[0].toStdString())["outbounds"][0]["server"], "region.example.net");
    EXPECT_EQ(nlohmann::json::parse(check.texts[1].toStdString())["outbounds"][0]["server"], "probe.example.com");
}

TEST_F(RoutingStoreTest, ARepeatedPreparationReplacesTheFolderNoLongerReferenced)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    KelvraRoutingStore store;
    await(store.prepareCountryRules(KelvraDirectCountry::cn));
    // Taken now because the next preparation overwrites the entry that names this folder.
    const QString firstFolder = QFileInfo(store.policy().china->geositePath).path();

    await(store.prepareCountryRules(KelvraDirectCountry::cn));

    EXPECT_NE(QFileInfo(store.policy().china->geositePath).path(), firstFolder);
    // Neither the policy nor a stored profile names the first folder any more, so the second
    // preparation removes it.
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    EXPECT_EQ(preparationFolders().size(), 1);
}

TEST_F(RoutingStoreTest, RuleSetsTheStoredProductProfileUsesAreKept)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    KelvraRoutingStore store;
    await(store.prepareCountryRules(KelvraDirectCountry::cn));
    // A local copy that is never saved. It is there to write the rule set paths into a
    // configuration as the country mode would.
    KelvraRoutingPolicy country = store.policy();
    country.mode = KelvraRoutingMode::chinaDirect;
    const QString configuration = QString::fromUtf8(nlohmann::json(country.apply(nlohmann::json::parse(
        KelvraVlessToRoziRudConverter::configurationJSON(kRegionLink).toStdString()))).dump().c_str());
    // From here on the stored profile names the same files as the policy does.
    await(KelvraProfileImporter::importProfile(configuration, KelvraProfileImporter::productProfileName));
    const QString usedFolder = QFileInfo(store.policy().china->geositePath).path();

    // This moves the policy on to a new folder. The profile still needs the old one to start, so
    // clean-up has to look at both: two folders stay.
    await(store.prepareCountryRules(KelvraDirectCountry::cn));

    EXPECT_TRUE(QFileInfo::exists(usedFolder + QStringLiteral("/geosite-cn.srs")));
    EXPECT_EQ(preparationFolders().size(), 2);
}

TEST_F(RoutingStoreTest, AChangeSavedDuringThePreparationIsKept)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::ru);
    // The check needs the store that it is handed to, so it reaches it through a pointer that is
    // set once the store exists and before a preparation can call it.
    KelvraRoutingStore* storePointer = nullptr;
    KelvraRoutingStore store({ {}, {}, [&storePointer](QString text) -> QCoro::Task<void> {
        KelvraRoutingPolicy changed = storePointer->policy();
        changed.mode = KelvraRoutingMode::customRules;
        changed.rules = { KelvraRoutingRule::validated(KelvraRoutingRule::Kind::domain, QStringLiteral("a.test"), KelvraRoutingAction::block) };
        // Saved between the start of the preparation and its final save. The result must be added
        // to the policy as it is at the end; adding it to a copy taken at the start would lose
        // this mode and rule.
        storePointer->save(changed);
        co_await BlockingIO::run(checkConfigurationTask(text));
    } });
    storePointer = &store;

    await(store.prepareCountryRules(KelvraDirectCountry::ru));

    EXPECT_EQ(store.policy().mode, KelvraRoutingMode::customRules);
    EXPECT_EQ(store.policy().rules.size(), 1);
    ASSERT_TRUE(store.policy().countryRules);
    EXPECT_TRUE(store.policy().countryRules->contains(QStringLiteral("ru")));
}

TEST_F(RoutingStoreTest, ASecondPreparationWhileOneRunsReturnsAtOnce)
{
    // The delay keeps the first preparation busy while the second call is made.
    fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), FixtureResponse { 200, {}, ruleSet("slow"), 300ms });
    fixture.server.on("GET", geoipPath(KelvraDirectCountry::cn), FixtureResponse::text(200, ruleSet("ip")));
    KelvraRoutingStore store;

    // The coroutine runs up to its first wait before the call returns, so updating is already true
    // on the next line.
    auto running = [&]() -> QCoro::Task<void> { co_await store.prepareCountryRules(KelvraDirectCountry::cn); }();
    EXPECT_TRUE(store.updating());
    await(store.prepareCountryRules(KelvraDirectCountry::cn));
    // Still true, so the second call neither waited for the first preparation nor cleared its
    // flag.
    EXPECT_TRUE(store.updating());
    await(std::move(running));

    EXPECT_FALSE(store.updating());
    // One request shows that the second call did not download anything.
    EXPECT_EQ(fixture.server.count(geositePath(KelvraDirectCountry::cn)), 1);
    EXPECT_TRUE(store.policy().china);
}

// The store goes (the program quits) while it prepares: the preparation ends as cancelled
// without touching it, and no policy records the rule sets.
TEST_F(RoutingStoreTest, AStoreThatGoesWhilePreparingIsNotTouchedAgain)
{
    // The delays choose the moment at which the store goes: 100 ms keeps it in the downloads,
    // where the check never starts, and 50 ms keeps it in the check.
    struct Case {
        const char* name;
        std::chrono::milliseconds downloadDelay;
        std::chrono::milliseconds checkDelay;
    };
    for (const Case& c : { Case { "while downloading", 100ms, 0ms }, Case { "while checking the probe configuration", 0ms, 50ms } }) {
        SCOPED_TRACE(c.name);
        fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), FixtureResponse { 200, {}, ruleSet("site"), c.downloadDelay });
        fixture.server.on("GET", geoipPath(KelvraDirectCountry::cn), FixtureResponse::text(200, ruleSet("ip")));
        struct Checks {
            int started = 0;
            int ended = 0;
        };
        auto checks = std::make_shared<Checks>();
        // Its capture is read after the wait: the store's own copy of the check goes with it.
        auto check = [checks, delay = c.checkDelay](QString) -> QCoro::Task<void> {
            ++checks->started;
            co_await sleepFor(delay);
            ++checks->ended;
        };
        auto store = std::make_unique<KelvraRoutingStore>(KelvraRoutingStore::Environment { {}, {}, check });
        auto running = store->prepareCountryRules(KelvraDirectCountry::cn);
        if (c.checkDelay > 0ms) {
            // Without this wait the store could go during the downloads, and the second case would
            // repeat the first.
            ASSERT_TRUE(waitUntil([&] { return checks->started == 1; }));
        }
        store.reset();
        const auto scribble = scribbleOver<KelvraRoutingStore>();
        EXPECT_THROW(await(std::move(running)), CancelledError);
        // Both are 0 in the first case and 1 in the second: a check that has begun runs to its end
        // before the preparation reports the cancellation.
        EXPECT_EQ(checks->ended, checks->started);
        EXPECT_FALSE(KelvraRoutingStore().policy().china);
    }
}

TEST_F(RoutingStoreTest, AnswersOtherThan200AreNoRuleSets)
{
    // The body is a valid rule set, so the status alone causes the refusal. Even 206, a success
    // status, does not count, since it may carry just a part of the file.
    for (const int status : { 404, 304, 206 }) {
        SCOPED_TRACE(status);
        fixture.server.reset();
        fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), FixtureResponse::text(status, ruleSet("x")));
        // The second answer comes 200 ms later, so the first one fails while the other download is
        // still open.
        fixture.server.on("GET", geoipPath(KelvraDirectCountry::cn), FixtureResponse { 200, {}, ruleSet("ip"), 200ms });
        KelvraRoutingStore store;
        const auto error = failureOf(store.prepareCountryRules(KelvraDirectCountry::cn));
        EXPECT_EQ(routingFailure(error), Failure::invalidRuleSet);
        EXPECT_EQ(as<KelvraRoutingError>(error)->description(), QStringLiteral("Rule set validation failed"));
        EXPECT_FALSE(store.updating());
        EXPECT_FALSE(store.policy().china);
        // Both downloads have to be accepted before the first folder is made.
        EXPECT_FALSE(ruleSetsExist());
    }
}

TEST_F(RoutingStoreTest, BodiesThatAreNoRuleSetsAreRefusedBeforeAnythingIsWritten)
{
    // An HTML page, a header without data, a declared length one byte over the limit, and a body
    // that is too long without saying so. The last one is 4 bytes over: the four-byte header plus
    // data of the maximum size. It can be noticed only by counting while reading.
    const QList<FixtureResponse> bodies {
        FixtureResponse::text(200, "<html>rate limited</html>"),
        FixtureResponse::text(200, "SRS\x01"),
        // Declared larger than any rule set: given up on the header.
        FixtureResponse { 200, {}, ruleSet("short"), 0ms, false, false, qint64(kRuleSetFileMaximumSize) + 1 },
        // No length given and more bytes than any rule set.
        FixtureResponse { 200, {}, ruleSet(QByteArray(kRuleSetFileMaximumSize, 'x')), 0ms, false, true, std::nullopt },
    };
    for (const FixtureResponse& body : bodies) {
        SCOPED_TRACE(body.body.left(12).toStdString());
        fixture.server.reset();
        // The geosite answer is good each time, so a store that wrote files as they arrive would
        // leave one behind.
        fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), FixtureResponse::text(200, ruleSet("site")));
        fixture.server.on("GET", geoipPath(KelvraDirectCountry::cn), body);
        KelvraRoutingStore store;
        EXPECT_EQ(routingFailure(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn))), Failure::invalidRuleSet);
        EXPECT_FALSE(ruleSetsExist());
        EXPECT_FALSE(QFileInfo::exists(routingFile()));
    }
}

TEST_F(RoutingStoreTest, ATransportFailureIsPassedOn)
{
    // Listening once and closing again yields a port on which nothing answers, so the connection
    // is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("KELVRA_RULESET_BASE", QStringLiteral("http://127.0.0.1:%1/sets/").arg(port).toUtf8());

    KelvraRoutingStore store;
    const auto error = as<KelvraUrlError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn)));
    ASSERT_TRUE(error);
    // The cause has to come through unchanged: being offline is another message to the user than a
    // bad rule set.
    EXPECT_EQ(error->code(), KelvraUrlError::Code::cannotConnectToHost);
    EXPECT_FALSE(store.updating());
    EXPECT_FALSE(ruleSetsExist());
}

TEST_F(RoutingStoreTest, A200AnswerWhoseBodyBreaksOffIsATransportFailure)
{
    // Promises 100 bytes, sends a few and hangs up.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The seven bytes sent begin with a valid header. A reader that ignored the promised
            // length would take them for a complete rule set.
            socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n") + ruleSet("cut"));
            socket->disconnectFromHost();
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/geosite.srs").arg(server.serverPort());

    // Called without a store, so no folder, probe or policy plays a part in the result.
    const std::exception_ptr error = failureOf(KelvraRoutingStore::downloadRuleSet(address));
    EXPECT_TRUE(as<KelvraUrlError>(error));
    EXPECT_FALSE(routingFailure(error));
}

TEST_F(RoutingStoreTest, ARuleSetHostWithoutHttpsIsRefused)
{
    // Plain HTTP works for the loopback address, as the tests above use it, but not for another
    // host.
    qputenv("KELVRA_RULESET_BASE", "http://rules.example.com/");
    KelvraRoutingStore store;
    const auto error = as<DomainError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("KelvraRouting"));
    // The address is refused before a request goes out.
    EXPECT_EQ(fixture.server.requests().size(), 0);
    EXPECT_FALSE(store.updating());
}

TEST_F(RoutingStoreTest, CancellingDuringTheDownloadsStopsBeforeAnythingIsWritten)
{
    fixture.server.on("GET", geositePath(KelvraDirectCountry::cn), FixtureResponse { 200, {}, ruleSet("site"), 2000ms });
    fixture.server.on("GET", geoipPath(KelvraDirectCountry::cn), FixtureResponse { 200, {}, ruleSet("ip"), 2000ms });
    KelvraRoutingStore store;
    // Copies of a token share their state: the timer cancels its copy, and the preparation sees it
    // through the one passed in.
    const CancellationToken cancel;
    // 100 ms falls well inside the 2000 ms that both answers take.
    QTimer::singleShot(100ms, [cancel] { cancel.cancel(); });

    EXPECT_TRUE(as<CancelledError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn, cancel))));
    EXPECT_FALSE(store.updating());
    EXPECT_FALSE(ruleSetsExist());
}

TEST_F(RoutingStoreTest, CancellingDuringTheEngineCheckKeepsTheFilesButRecordsNothing)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    const CancellationToken cancel;
    // The check runs once the files are written; cancelled while it runs.
    KelvraRoutingStore store({ {}, {}, [cancel](QString configuration) -> QCoro::Task<void> {
        // Cancelled first and checked afterwards, so the cancellation has to be noticed once the
        // check is over, before the policy is saved.
        cancel.cancel();
        co_await KelvraProfileImporter::validateConfiguration(configuration);
    } });
    const KelvraRoutingPolicy before = store.policy();

    EXPECT_TRUE(as<CancelledError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn, cancel))));
    EXPECT_EQ(store.policy(), before);
    // The written folder stays, but with no policy naming it.
    EXPECT_EQ(preparationFolders().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(routingFile()));
}

TEST_F(RoutingStoreTest, FileFailuresArePassedOnAndKeepWhatWasWritten)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    // Earlier cases of the same process may have left the folder there.
    QDir(KelvraRoutingStore::ruleSetsDirectory()).removeRecursively();
    writeFile(KelvraRoutingStore::ruleSetsDirectory(), "a file where the folder belongs");
    KelvraRoutingStore blocked;
    EXPECT_TRUE(as<DomainError>(failureOf(blocked.prepareCountryRules(KelvraDirectCountry::cn))));
    EXPECT_FALSE(blocked.updating());
    // The second half needs the path free again to make its folder there.
    QFile::remove(KelvraRoutingStore::ruleSetsDirectory());

    // Unlike in save, a failing protection ends the preparation here: files that could not be
    // protected must not be recorded.
    KelvraRoutingStore unprotectable({ {}, [](const QString& path) {
        throw DomainError(QStringLiteral("KelvraFiles"), 10, QStringLiteral("Cannot protect ") + path);
    }, {} });
    const auto error = as<DomainError>(failureOf(unprotectable.prepareCountryRules(KelvraDirectCountry::cn)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 10);
    EXPECT_FALSE(unprotectable.policy().china);
    ASSERT_EQ(preparationFolders().size(), 1);
    // Both files were already in the folder when the failure came out, and they are not taken
    // back.
    EXPECT_EQ(QDir(revisionFolder() + QLatin1Char('/') + preparationFolders()[0]).entryList(QDir::Files).size(), 2);
}

TEST_F(RoutingStoreTest, AMalformedRegionLinkFailsWithTheParsersMessage)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    KelvraRoutingStore store;
    const KelvraRoutingPolicy before = store.policy();
    // The link is parsed only when the probe is built, after the downloads and the writing, which
    // is why one folder is left behind.
    store.setProbeLink(QStringLiteral("vless://not-a-uuid@host:443"));

    const auto error = as<KelvraVlessParseException>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Invalid VLESS UUID"));
    EXPECT_EQ(store.policy(), before);
    EXPECT_EQ(preparationFolders().size(), 1);
}

TEST_F(RoutingStoreTest, ARewriteThatRefusesTheProbeFailsTheWholePreparation)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    // The stored geoip file changes after it was digested, so the rewrite's check of the
    // recorded files fails.
    KelvraRoutingStore store({ {}, [](const QString& path) {
        // The protection step is used because it sees the path of each stored file. The eight
        // bytes added make the file's SHA-256 differ from the recorded one.
        if (path.endsWith(QLatin1String("geoip-cn.srs"))) {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write("tampered");
        }
    }, {} });
    const KelvraRoutingPolicy before = store.policy();

    EXPECT_EQ(routingFailure(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn))), Failure::invalidRuleSet);
    EXPECT_EQ(store.policy(), before);
    EXPECT_EQ(preparationFolders().size(), 1);
}

TEST_F(RoutingStoreTest, AnEngineRejectionChangesNoPolicy)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    KelvraRoutingStore store({ {}, {}, [](QString) -> QCoro::Task<void> {
        throw ZovavuError(ZovavuError::invalidConfiguration, QStringLiteral("route.rule_set[0]: the engine refuses it"));
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
        // and appears where the store awaits it.
        co_return;
    } });
    const KelvraRoutingPolicy before = store.policy();

    const auto error = as<ZovavuError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn)));
    ASSERT_TRUE(error);
    // The engine's own words reach the caller, as they name the entry that was refused.
    EXPECT_EQ(error->description(), QStringLiteral("route.rule_set[0]: the engine refuses it"));
    EXPECT_EQ(store.policy(), before);
    EXPECT_FALSE(QFileInfo::exists(routingFile()));
    EXPECT_EQ(preparationFolders().size(), 1);
    EXPECT_FALSE(store.updating());
}

TEST_F(RoutingStoreTest, AFailedFinalSaveIsReported)
{
    serveRuleSets(fixture.server, KelvraDirectCountry::cn);
    // The obstacle lies in the last step: downloads, files and check succeed, and then the policy
    // cannot be written.
    const QString blocked = home() + QStringLiteral("/routing-as-folder");
    QDir().mkpath(blocked);
    KelvraRoutingStore store({ blocked, {}, {} });
    const KelvraRoutingPolicy before = store.policy();

    EXPECT_TRUE(as<DomainError>(failureOf(store.prepareCountryRules(KelvraDirectCountry::cn))));
    EXPECT_EQ(store.policy(), before);
    EXPECT_FALSE(store.updating());
}

TEST(RoutingStoreLinks, ThePlaceholderLinkParses)
{
    // This link builds the probe when no region is set, so a malformed one would make those
    // preparations fail.
    EXPECT_NO_THROW(KelvraVlessToRoziRudConverter::parse(KelvraRoutingStore::placeholderLink()));
    // Given without a final slash, which the address must gain; an earlier test gives its base
    // with one.
    qputenv("KELVRA_RULESET_BASE", "https://rules.example.com/owner");
    EXPECT_EQ(KelvraRoutingStore::geoipAddress(KelvraDirectCountry::ir),
        QStringLiteral("https://rules.example.com/owner/rozi-geoip/7fe82a879ad2666526730c195b55a6d8d9147908/geoip-ir.srs"));
    EXPECT_EQ(KelvraRoutingStore::geositeAddress(KelvraDirectCountry::ru),
        QStringLiteral("https://rules.example.com/owner/rozi-geosite/417ea33286a8c3a77fdce9b68ce25d58565dad43/geosite-category-ru.srs"));
}
