// The tunnel host reports the per-application snapshot that belongs to the configuration it
// started.

#include "Library/core/CanonicalJson.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <nlohmann/json.hpp>

namespace kelvra::test {
namespace {

// Stores an app filter snapshot, starts the tunnel with a configuration that carries the
// snapshot's SHA-256, and checks that the status read back from the host names that digest and the
// marker derived from it. The snapshot is stored and the profile selected before the connect,
// because the status describes what the host was started with.
class AppFilterStatusTest : public TunnelTest {};

TEST_F(AppFilterStatusTest, ReportsTheSnapshotStoredForTheStartedConfiguration)
{
    const QString snapshot = QStringLiteral(R"({"rules":[],"schema_version":1})");
    KelvraAppFilterSnapshotStore::store(snapshot);
    // The digest covers the exact UTF-8 bytes of the string handed to the store. A copy with the
    // same rules but other spacing would hash differently.
    const QString digest = Sha256::hex(snapshot.toUtf8());

    auto listening = listener();
    const auto base = nlohmann::json::parse(loopbackConfiguration(listening->serverPort(), closedPort()).toStdString());
    const auto filtered = KelvraAppFilterConfig::apply(base, KelvraAppFilterPolicy {}, digest, true);
    selectProfile(CanonicalJson::writeText(filtered));

    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);
    const auto status = await(profile->requestAppFilterStatus());
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->loadedSnapshotSHA256, digest);
    EXPECT_EQ(status->loadedRulesMarker, KelvraAppFilterConfig::markerBase(digest));
    EXPECT_FALSE(status->enforcing);
    await(profile->stop());
}

} // namespace
} // namespace kelvra::test
