// The region list on its own: where its servers come from, the cache file it keeps, and the
// region items it makes of them.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "ApplicationLibrary/regions/KelvraRegionList.h"
#include "Library/core/DomainError.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Germany appears twice and the Netherlands once, so one list covers both numbered and plain
// region names. The tests also rely on the order: mid(2) and at(2) both mean nl-1.
const QList<ServerEntry> kListServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
    { QStringLiteral("de-2"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de2.example.net")) },
    { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), vlessLink(QStringLiteral("nl1.example.net")) },
};

// Keeps the list order, so a comparison of ids also fails on a missing, extra or moved server.
// Other fields are not looked at.
QStringList ids(const QList<KelvraServerProfile>& servers)
{
    QStringList result;
    for (const KelvraServerProfile& server : servers) {
        result.append(server.id);
    }
    return result;
}

// Asks the file system and not KelvraCatalogCache::load(), so the answer does not depend on
// whether the content can be decoded.
bool cacheExists() { return QFileInfo::exists(sharedFile(KelvraCatalogCacheCodec::fileName)); }

} // namespace

TEST(RegionList, SignedOutItAsksThePublicCatalogAndKeepsNoCache)
{
    RegionFixture fixture;
    // Only the public path gets an answer here. The zero count for the profiles path below shows
    // that no account request was even tried without a session.
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kListServers)));
    KelvraRegionList list(fixture.account(), fixture.client);

    EXPECT_EQ(ids(await(list.fetch({}))), (QStringList { "de-1", "de-2", "nl-1" }));
    EXPECT_EQ(fixture.server.count(kVpnProfilesPath), 0);
    EXPECT_FALSE(cacheExists());
    EXPECT_TRUE(list.isEmpty()) << "fetching never replaces the list";
}

TEST(RegionList, SignedInItAsksTheAccountsProfilesAndKeepsThemForItsOwner)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    // mid(2) leaves nl-1 alone, so this answer cannot be mistaken for the three-server list of the
    // other tests.
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kListServers.mid(2))));
    KelvraRegionList list(fixture.account(), fixture.client);

    EXPECT_EQ(ids(await(list.fetch({}))), QStringList { QStringLiteral("nl-1") });
    EXPECT_EQ(fixture.server.requests(kVpnProfilesPath).at(0).header("Authorization"), "Bearer token-1");
    ASSERT_TRUE(cacheExists());
    // A missing cache becomes an empty list through value_or, so the comparison fails instead of
    // reading an empty optional.
    EXPECT_EQ(ids(KelvraCatalogCache::load().value_or(QList<KelvraServerProfile>())), QStringList { QStringLiteral("nl-1") });

    // An empty account list is a failure and leaves the cache as it was.
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, R"({"profiles":[]})"));
    // The answer is a 200 with valid JSON, so the error comes from the empty list itself and not
    // from the transport.
    const auto error = as<DomainError>(failureOf(list.fetch({})));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("KelvraProfiles"));
    EXPECT_EQ(error->description(), QStringLiteral("Subscription profiles are empty"));
    EXPECT_EQ(ids(KelvraCatalogCache::load().value_or(QList<KelvraServerProfile>())), QStringList { QStringLiteral("nl-1") });
}

TEST(RegionList, TheCacheFileFillsOnlyAnEmptyList)
{
    RegionFixture fixture;
    KelvraRegionList list(fixture.account(), fixture.client);
    EXPECT_FALSE(list.restoreFromCache()) << "no cache file yet";

    KelvraServerProfile cached;
    cached.id = QStringLiteral("se-1");
    cached.countryName = QStringLiteral("Sweden");
    cached.vlessUri = vlessLink(QStringLiteral("se1.example.net"));
    KelvraCatalogCache::save({ cached });
    // Differs from the cached profile only in its id, so the id check below tells whether the file
    // overwrote what was in memory.
    KelvraServerProfile inMemory = cached;
    inMemory.id = QStringLiteral("fi-1");
    list.replace({ inMemory });
    EXPECT_FALSE(list.restoreFromCache());
    EXPECT_EQ(ids(list.profiles()), QStringList { QStringLiteral("fi-1") });

    list.clear();
    EXPECT_TRUE(list.restoreFromCache());
    // Compares the profiles themselves and not only their ids, after a full trip through the file.
    EXPECT_EQ(list.profiles(), QList<KelvraServerProfile> { cached });
    EXPECT_TRUE(list.hasConnectableProfile());
    EXPECT_GE(indexOf(QStringLiteral("[profile] regions_restored source=catalog_cache count=1")), 0);
}

TEST(RegionList, RegionsKeepTheirMeasurementByIdAndNumberACountryThatRepeats)
{
    RegionFixture fixture;
    KelvraRegionList list(fixture.account(), fixture.client);
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kListServers)));
    // A fetch only returns its servers, so they must be put into the list before regions() has
    // anything to build from.
    list.replace(await(list.fetch({})));

    // The first argument holds the earlier regions whose measurements are carried over. It is
    // empty here, so this nl-1 starts unmeasured and gets its values by hand.
    KelvraRegionItem measured = list.regions({}, KelvraLanguage::en).at(2);
    measured.quality = KelvraConnectionQuality::good;
    measured.latencyMs = 420;
    measured.latencyDiagnosticStatus = KelvraLatencyStatus::fromText(QStringLiteral("authenticated_https"));
    // The language changes together with the rebuild: "Netherlands" becomes "Нидерланды". The
    // measurement can therefore only be matched by id and not by the displayed name.
    const QList<KelvraRegionItem> regions = list.regions({ measured }, KelvraLanguage::ru);

    ASSERT_EQ(regions.size(), 3);
    // The number follows the list order within a country: de-1 gets 1 and de-2 gets 2, while the
    // only Dutch region gets none.
    EXPECT_EQ(regions[0].countryName, QStringLiteral("Германия 1"));
    EXPECT_EQ(regions[1].countryName, QStringLiteral("Германия 2"));
    EXPECT_EQ(regions[2].countryName, QStringLiteral("Нидерланды"));
    EXPECT_EQ(regions[2].server, list.profiles()[2]);
    EXPECT_EQ(regions[2].quality, KelvraConnectionQuality::good);
    EXPECT_EQ(regions[2].latencyMs, 420);
    // de-1 was not among the earlier regions passed in, so it starts as checking, without a
    // latency, yet already counts as available.
    EXPECT_EQ(regions[0].quality, KelvraConnectionQuality::checking);
    EXPECT_FALSE(regions[0].latencyMs);
    EXPECT_TRUE(regions[0].available);
    // A list without servers has no regions.
    EXPECT_TRUE(KelvraRegionList(fixture.account(), fixture.client).regions({ measured }, KelvraLanguage::en).isEmpty());
}
