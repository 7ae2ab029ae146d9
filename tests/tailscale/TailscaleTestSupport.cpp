#include "tests/tailscale/TailscaleTestSupport.h"

#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace kelvra::test {

QByteArray tailscaleFixture(const QString& name)
{
    QFile file(kelvra::test::sourceTreePath(QStringLiteral("tests/tailscale/fixtures")) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fakeDaemonSocketPath()
{
    const QString path = QDir::tempPath() + QStringLiteral("/kelvra-ts-%1.sock").arg(QCoreApplication::applicationPid());
    // A socket file left by an earlier process with the same id would keep a server from binding
    // to the path.
    QFile::remove(path);
    return path;
}

std::unique_ptr<FixtureServer> startFakeDaemon(const QString& path, const QString& statusFile)
{
    return startTailscaledStandIn(path, tailscaleFixture(statusFile));
}

const QString tailscaleConfiguration = QStringLiteral(
    R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"]}],)"
    R"("outbounds":[{"type":"direct","tag":"direct"}],)"
    R"("endpoints":[{"type":"tailscale","tag":"ts-ep"},{"type":"tailscale","tag":"ts-second"}]})");

TailscaleHostFixture::TailscaleHostFixture(const QString& socketPath)
{
    // Both variables must be set before connect(), since the host inherits the environment.
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    qputenv("KELVRA_TAILSCALED_SOCKET", socketPath.toUtf8());
    Profile profile;
    // The id comes first because the content path is derived from it.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = QStringLiteral("tailscale");
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(tailscaleConfiguration);
    SharedPreferences::selectedProfileID.set(*profile.id);
    await(tunnel.connect({}));
    // A timeout leaves `started` false for the test to assert on.
    started = waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10));
}

TailscaleHostFixture::~TailscaleHostFixture() { await(ExtensionProfile::stopAll()); }

TailscalePeerData peer(const QString& stableID, const QString& hostName, const QString& dnsName)
{
    TailscalePeerData peer;
    peer.stableID = stableID;
    peer.hostName = hostName;
    peer.dnsName = dnsName;
    return peer;
}

} // namespace kelvra::test
