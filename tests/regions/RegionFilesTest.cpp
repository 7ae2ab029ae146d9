// The region storage suite and the catalog cache file, checked on disk.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/DomainError.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/UserDefaults.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The same token gives the same owner id each time, and different tokens stand for different
// owners.
QString owner(const QString& token) { return Sha256::hex(token.toUtf8()); }

// One profile has a link and a load, the other only a probe endpoint. The round trip thus covers
// fields that are set as well as fields left empty.
QList<KelvraServerProfile> profiles()
{
    KelvraServerProfile germany;
    germany.id = QStringLiteral("de-1");
    germany.countryName = QStringLiteral("Germany");
    germany.vlessUri = vlessLink(QStringLiteral("de1.example.net"));
    germany.countryCode = QStringLiteral("de");
    germany.serverLoadMbps = 120.5;
    KelvraServerProfile probeOnly;
    probeOnly.id = QStringLiteral("nl-1");
    probeOnly.countryName = QStringLiteral("Netherlands");
    probeOnly.probeHost = QStringLiteral("nl1.example.net");
    probeOnly.probePort = 443;
    return { germany, probeOnly };
}

QString cacheFile() { return sharedFile(QStringLiteral("kelvra_catalog.json")); }

} // namespace

TEST(RegionStorage, SelectionRoundTripsThroughTheSuite)
{
    EXPECT_FALSE(KelvraRegionStorage::loadSelection());
    // Writes the id key alone, past saveSelection, to get a selection that is only half there.
    KelvraRegionStorage::defaults().set(KelvraRegionStorage::selectedRegionIDKey, QStringLiteral("de-1"));
    // An id without a name is no selection.
    EXPECT_FALSE(KelvraRegionStorage::loadSelection());

    KelvraRegionItem region;
    region.server.id = QStringLiteral("de-1");
    region.countryCode = QStringLiteral("de");
    region.countryName = QStringLiteral("Germany");
    region.flagEmoji = QStringLiteral("🇩🇪");
    region.server.vlessUri = vlessLink(QStringLiteral("de1.example.net"));
    KelvraRegionStorage::saveSelection(region);

    // What comes back is a placeholder made from the saved id, name and flag. The link is not
    // saved, so it has to come from the server list again.
    const std::optional<KelvraRegionItem> placeholder = KelvraRegionStorage::loadSelection();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->server.id, QStringLiteral("de-1"));
    // The placeholder's country code is the id, not the two-letter code.
    EXPECT_EQ(placeholder->countryCode, QStringLiteral("de-1"));
    EXPECT_EQ(placeholder->server.countryName, QStringLiteral("Germany"));
    EXPECT_EQ(placeholder->countryName, QStringLiteral("Germany"));
    EXPECT_EQ(placeholder->flagEmoji, QStringLiteral("🇩🇪"));
    EXPECT_TRUE(placeholder->server.vlessUri.isEmpty());
    EXPECT_EQ(placeholder->quality, KelvraConnectionQuality::checking);
    // The placeholder counts as available although its link is empty, so this flag does not show
    // that it can be connected.
    EXPECT_TRUE(placeholder->available);

    // Saving a region without a flag removes the saved flag.
    region.flagEmoji.reset();
    KelvraRegionStorage::saveSelection(region);
    KelvraRegionStorage::savePreparedProfile(QStringLiteral("de-1"), QStringLiteral("Kelvra DE"));
    // Read from the file instead of through the suite, so the key names themselves are checked.
    // Renaming one would lose the choices users have already saved. A missing key reads as an
    // empty text and fails its comparison.
    const nlohmann::json onDisk = regionDefaultsOnDisk();
    EXPECT_EQ(onDisk.value("kelvra_selected_region_id", ""), "de-1");
    EXPECT_EQ(onDisk.value("kelvra_selected_region_name", ""), "Germany");
    EXPECT_FALSE(onDisk.contains("kelvra_selected_region_flag"));
    EXPECT_EQ(onDisk.value("kelvra_prepared_profile_id", ""), "de-1");
    EXPECT_EQ(onDisk.value("kelvra_prepared_profile_tag", ""), "Kelvra DE");
    EXPECT_EQ(KelvraRegionStorage::preparedProfileID(), QStringLiteral("de-1"));
}

TEST(CatalogCache, SavesAndLoadsForTheOwnerOnly)
{
    // The cache belongs to an owner, so one must be set before the first save or nothing would be
    // written.
    KelvraTunnelStateStore::shared().setOwner(owner(QStringLiteral("first")));
    KelvraCatalogCache::save(profiles());
    // Only the user who owns the file may read and write it.
    EXPECT_EQ(posixMode(cacheFile()), 0600);
    EXPECT_EQ(KelvraCatalogCache::load(), profiles());

    // An empty list writes nothing and keeps the file.
    const QByteArray before = readFile(cacheFile());
    KelvraCatalogCache::save({});
    // The bytes are compared, not just the decoded list, so even writing the same profiles again
    // in another form would show.
    EXPECT_EQ(readFile(cacheFile()), before);

    // After a change of owner the file does not decode and the load deletes it.
    KelvraTunnelStateStore::shared().setOwner(owner(QStringLiteral("second")));
    EXPECT_FALSE(KelvraCatalogCache::load());
    // The load itself removes the file, so the first owner's servers do not stay on disk for the
    // second.
    EXPECT_FALSE(QFile::exists(cacheFile()));

    // Deleting a missing file reports nothing.
    KelvraCatalogCache::remove();
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

TEST(CatalogCache, WithoutAnOwnerNothingIsReadOrWritten)
{
    // The test rests on this. An owner left over from elsewhere would let the save below write its
    // file.
    ASSERT_FALSE(KelvraTunnelStateStore::shared().ownerID());
    KelvraCatalogCache::save(profiles());
    EXPECT_FALSE(QFile::exists(cacheFile()));

    // A file is not even read without an owner.
    const QString someOwner = owner(QStringLiteral("first"));
    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is written directly because save does nothing without an owner. It is complete and
    // has a current time, so the empty result can only come from the missing owner.
    file.write(KelvraCatalogCacheCodec::encode(profiles(), someOwner, QDateTime::currentMSecsSinceEpoch()));
    file.close();
    EXPECT_FALSE(KelvraCatalogCache::load());
    // The file stays, unlike after a change of owner: with no owner known, nothing shows that it
    // belongs to someone else.
    EXPECT_TRUE(QFile::exists(cacheFile()));
}

TEST(CatalogCache, AFailedProtectionOrAnUnreadableFileLeavesNoFile)
{
    KelvraTunnelStateStore::shared().setOwner(owner(QStringLiteral("first")));
    // The second argument is the step that protects the file. When it throws, the save leaves no
    // file behind and keeps the error from its caller, as a cache can be fetched again.
    KelvraCatalogCache::save(profiles(), [](const QString&) { throw DomainError(QStringLiteral("KelvraFiles"), 1, QStringLiteral("no")); });
    EXPECT_FALSE(QFile::exists(cacheFile()));

    QFile file(cacheFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON breaks off before the owner's value, so it cannot be parsed. The load returns
    // nothing and deletes the file, and the next save starts afresh.
    file.write("{\"version\":1,\"ownerID\":");
    file.close();
    EXPECT_FALSE(KelvraCatalogCache::load());
    EXPECT_FALSE(QFile::exists(cacheFile()));
}
