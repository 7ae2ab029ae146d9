// Routing re-application with and without a prepared profile: what is saved, rewritten and
// republished, on disk; superseded and failed applications.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A single server leaves no doubt about which region the prepared profile belongs to.
const QList<ServerEntry> kRoutingServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
};

// The default policy switched to custom rules, with one rule that sends the domain suffix direct.
// The domain lets a test tell later which of several policies was saved.
KelvraRoutingPolicy customRules(const QString& domain)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = KelvraRoutingMode::customRules;
    policy.rules = { KelvraRoutingRule::validated(KelvraRoutingRule::Kind::domainSuffix, domain, KelvraRoutingAction::direct) };
    return policy;
}

// The paths lead nowhere, which is enough here: the test that uses them runs without a prepared
// profile and checks only whether rule sets are recorded for the country.
KelvraChinaRuleSets someRuleSets()
{
    return { QStringLiteral("rev"), QStringLiteral("/nowhere/geosite.srs"), QStringLiteral("/nowhere/geoip.srs"), QString(64, QLatin1Char('a')),
        QString(64, QLatin1Char('b')) };
}

// Without a record this gives a default one, so a test that expects a record fails on a comparison
// instead of reading an empty optional.
KelvraPreparedProfile record() { return KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile()); }

// The SHA-256 of the product profile's configuration file as it is on disk.
QString configurationOnDisk()
{
    const QList<Profile> profiles = await(ProfileManager::list());
    return profiles.isEmpty() ? QString() : Sha256::hex(readFile(sharedFile(profiles.first().path)));
}

// The answer is registered before settledManager() makes the manager, as its first load asks for
// it. The two checks set the starting point of the tests: a ready profile whose record carries the
// digest of the file on disk.
KelvraRegionManager& preparedManager(RegionFixture& fixture)
{
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kRoutingServers)));
    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_TRUE(manager.profileReady());
    EXPECT_EQ(record().configurationSHA256, configurationOnDisk());
    return manager;
}

// The failing servers request ends the load without a list, so no profile can be prepared.
// settledManager() accepts the fallback and failure lines in the journal too, so it returns in
// this case as well.
KelvraRegionManager& managerWithoutProfile(RegionFixture& fixture)
{
    fixture.server.on("GET", kServersPath, FixtureResponse::json(500, R"({"message":"down"})"));
    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());
    return manager;
}

} // namespace

TEST(RoutingApplication, WithoutAPreparedProfileThePolicyIsOnlySaved)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = managerWithoutProfile(fixture);
    const QString before = fixture.routing().policy().revision;

    await(manager.applyRoutingPolicy(customRules(QStringLiteral("corp.test"))));
    const KelvraRoutingPolicy saved = fixture.routing().policy();
    EXPECT_EQ(saved.mode, KelvraRoutingMode::customRules);
    EXPECT_NE(saved.revision, before);
    // Decodes the file itself, so the policy is shown to have reached the disk, revision included,
    // and not just the store's memory.
    EXPECT_EQ(KelvraRoutingPolicy::decode(readFile(sharedFile(KelvraRoutingStore::fileName))), saved);
    EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
}

// The rule sets have to belong to the country that goes direct. Neither a policy without them nor
// one for Russia with only China's sets may pass, and a refusal must leave the saved policy alone.
TEST(RoutingApplication, CountryDirectWithoutTheDirectCountrysRuleSetsIsRefused)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = managerWithoutProfile(fixture);
    const KelvraRoutingPolicy before = fixture.routing().policy();

    KelvraRoutingPolicy china = KelvraRoutingPolicy::defaultPolicy();
    china.mode = KelvraRoutingMode::chinaDirect;
    // Russia goes direct, but only China's rule sets are recorded.
    KelvraRoutingPolicy russia = china;
    // The mode stays chinaDirect; directCountry alone decides whose rule sets are needed. The
    // error case is still missingChinaRules.
    russia.directCountry = KelvraDirectCountry::ru;
    russia.china = someRuleSets();
    for (const KelvraRoutingPolicy& policy : { china, russia }) {
        const std::exception_ptr failure = failureOf(manager.applyRoutingPolicy(policy));
        ASSERT_TRUE(is<KelvraRoutingError>(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const KelvraRoutingError& error) {
            EXPECT_EQ(error.errorCase(), KelvraRoutingError::Case::missingChinaRules);
        }
    }
    EXPECT_EQ(fixture.routing().policy(), before);

    // The same policy passes once the sets are filed under the key "ru", which shows that only
    // their absence caused the refusal.
    russia.countryRules = QMap<QString, KelvraChinaRuleSets> { { QStringLiteral("ru"), someRuleSets() } };
    await(manager.applyRoutingPolicy(russia));
    EXPECT_EQ(fixture.routing().policy().directCountry, KelvraDirectCountry::ru);
}

TEST(RoutingApplication, APreparedProfileIsRewrittenAndItsRecordRepublished)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = preparedManager(fixture);
    const KelvraPreparedProfile before = record();
    const qint64 generation = manager.operations().generation();

    await(manager.applyRoutingPolicy(customRules(QStringLiteral("corp.test"))));
    const KelvraPreparedProfile after = record();
    EXPECT_NE(after.preparationID, before.preparationID);
    EXPECT_NE(after.configurationSHA256, before.configurationSHA256);
    EXPECT_EQ(after.configurationSHA256, configurationOnDisk());
    EXPECT_EQ(after.routingRevision, fixture.routing().policy().revision);
    EXPECT_NE(after.routingRevision, before.routingRevision);
    // Sets the three fields that may change back to their old values and compares the whole
    // record, so a change in another compared field fails the test without being named here.
    KelvraPreparedProfile unchangedFields = after;
    unchangedFields.preparationID = before.preparationID;
    unchangedFields.configurationSHA256 = before.configurationSHA256;
    unchangedFields.routingRevision = before.routingRevision;
    EXPECT_EQ(unchangedFields, before);
    EXPECT_EQ(after.formatVersion, 1);
    EXPECT_FALSE(after.reservedFlag);
    // Neither a generation step nor a change of the published state.
    EXPECT_EQ(manager.operations().generation(), generation);
    EXPECT_TRUE(manager.profileReady());
}

TEST(RoutingApplication, ARecordOfAnotherOwnerCountsAsNoPreparedProfile)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = preparedManager(fixture);
    KelvraPreparedProfile foreign = record();
    // Only the owner differs. The digest still matches the file, so the owner check alone has to
    // keep the application away from the profile.
    foreign.ownerID = Sha256::hex("someone else");
    KelvraTunnelStateStore::shared().setPrepared(foreign);
    const QString configuration = configurationOnDisk();

    await(manager.applyRoutingPolicy(customRules(QStringLiteral("corp.test"))));
    // Record and file both stay as they were, while the policy is saved, just as when there is no
    // prepared profile.
    EXPECT_EQ(record(), foreign);
    EXPECT_EQ(configurationOnDisk(), configuration);
    EXPECT_EQ(fixture.routing().policy().mode, KelvraRoutingMode::customRules);
}

TEST(RoutingApplication, ASecondApplicationSupersedesTheFirst)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = preparedManager(fixture);

    // QCoro tasks start when called, so the first application is under way when the second is
    // made. Neither is awaited in between, which gives the second the chance to overtake it.
    auto first = manager.applyRoutingPolicy(customRules(QStringLiteral("first.test")));
    auto second = manager.applyRoutingPolicy(customRules(QStringLiteral("second.test")));
    EXPECT_TRUE(is<CancelledError>(failureOf(std::move(first))));
    await(std::move(second));

    const KelvraRoutingPolicy saved = fixture.routing().policy();
    // An assertion and not an expectation, because first() on an empty list is undefined.
    ASSERT_EQ(saved.rules.size(), 1);
    EXPECT_EQ(saved.rules.first().value, QStringLiteral("second.test"));
    EXPECT_EQ(record().routingRevision, saved.revision);
    EXPECT_EQ(record().configurationSHA256, configurationOnDisk());
}

// The first application is already running and the second waits behind it when reset() is called,
// with no await between the calls. Both have to end as cancelled and leave the saved policy
// unchanged, whichever is awaited first.
TEST(RoutingApplication, AResetCancelsAnApplicationWaitingForTheLock)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = preparedManager(fixture);
    const KelvraRoutingPolicy before = fixture.routing().policy();

    auto running = manager.applyRoutingPolicy(customRules(QStringLiteral("first.test")));
    auto waiting = manager.applyRoutingPolicy(customRules(QStringLiteral("second.test")));
    manager.reset();
    EXPECT_TRUE(is<CancelledError>(failureOf(std::move(waiting))));
    EXPECT_TRUE(is<CancelledError>(failureOf(std::move(running))));
    EXPECT_EQ(fixture.routing().policy(), before);
    // The running one had rewritten the file: the record follows it.
    EXPECT_EQ(record().configurationSHA256, configurationOnDisk());
}

TEST(RoutingApplication, ARewrittenFileIsRepublishedEvenWhenTheSaveFails)
{
    RegionFixture fixture;
    KelvraRegionManager& manager = preparedManager(fixture);
    const KelvraPreparedProfile before = record();
    const KelvraRoutingPolicy policyBefore = fixture.routing().policy();
    // A folder where the policy file belongs: the save cannot replace it.
    const QString policyFile = sharedFile(KelvraRoutingStore::fileName);
    // The file has to go first, as mkpath() cannot make a folder where a file stands. The result
    // of remove() is not checked since the file may not exist; the assertion on the folder covers
    // both steps.
    QFile::remove(policyFile);
    ASSERT_TRUE(QDir().mkpath(policyFile));

    const KelvraRoutingPolicy custom = customRules(QStringLiteral("corp.test"));
    const std::exception_ptr failure = failureOf(manager.applyRoutingPolicy(custom));
    EXPECT_TRUE(failure);
    // The caller must see the failed save as an error of its own, not as an application that was
    // superseded or reset.
    EXPECT_FALSE(is<CancelledError>(failure));
    EXPECT_EQ(fixture.routing().policy(), policyBefore);

    const KelvraPreparedProfile after = record();
    EXPECT_NE(after.configurationSHA256, before.configurationSHA256);
    EXPECT_EQ(after.configurationSHA256, configurationOnDisk());
    // The record describes the file on disk, not the saved policy: it carries the new revision
    // although the store still holds the old policy.
    EXPECT_EQ(after.routingRevision, custom.revision);
}
