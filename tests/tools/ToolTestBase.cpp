/*
 * Prepares the two surroundings the tool tests run in. The fixture constructor registers the
 * routes of a loopback HTTP server, whose configuration answer points the client back at that same
 * server for its downloads and upload. The host start stores a profile with the given
 * configuration, selects it, connects the tunnel and waits until it is up.
 */
#include "tests/tools/ToolTestBase.h"

#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kelvra::test {

const QString kToolTestHostConfiguration = QStringLiteral(
    R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"]}],)"
    R"("outbounds":[{"type":"direct","tag":"direct"},{"type":"vless","tag":"proxy","server":"127.0.0.1","server_port":9,"uuid":"bf000d23-0752-40b4-affe-68f7707a9661"}]})");

QualityFixture::QualityFixture(std::chrono::milliseconds largeDelay)
{
    server.setRecording(false);
    const QString base = server.baseUrl().toString();
    server.on("GET", QStringLiteral("/config"),
        FixtureResponse::json(200, QStringLiteral(R"({"version":1,"urls":{"small_download_url":"%1/small","large_download_url":"%1/large","upload_url":"%1/upload"}})")
                                       .arg(base)
                                       .toUtf8()));
    server.on("GET", QStringLiteral("/small"), FixtureResponse::text(200, QByteArray(1, 'x')));
    // 4 * 1024 * 1024 is 4,194,304 bytes. Only this route carries the delay, so a test can hold
    // back the large download while the others answer without it.
    FixtureResponse large = FixtureResponse::text(200, QByteArray(4LL * 1024 * 1024, 'z'));
    large.delay = largeDelay;
    server.on("GET", QStringLiteral("/large"), large);
    server.on("POST", QStringLiteral("/upload"), FixtureResponse::text(200, QByteArray()));
}

void ToolTestHost::start(const QString& name, const QString& configuration)
{
    qputenv("KELVRA_SYSTEM_BIN", kelvraSystemProgram().toUtf8());
    Profile profile;
    // The ID comes first because the content path is built from it.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = name;
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(configuration);
    SharedPreferences::selectedProfileID.set(*profile.id);
    await(tunnel.connect({}));
    ASSERT_TRUE(waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));
}

} // namespace kelvra::test
