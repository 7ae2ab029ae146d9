/*
 * Gives tunnel tests their stored state and their checks on a running host. A test usually selects
 * a profile first and then records a preparation, because the record's digest is computed from
 * whichever profile is selected at that moment. Host liveness is judged by a status request over
 * the socket, and teardown polls that same check after stopping everything. The loopback helpers
 * supply the ports that the sample configuration is filled with.
 */
#include "tests/tunnel/TunnelTestSupport.h"

#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "tests/support/TestSupport.h"

#include <QFile>

namespace kelvra::test {

void TunnelTest::SetUp() { qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8()); }

void TunnelTest::TearDown()
{
    // An exception is turned into a recorded failure here, so the check that the host is gone
    // still runs.
    try {
        await(ExtensionProfile::stopAll());
    } catch (const std::exception& error) {
        ADD_FAILURE() << "stopAll failed: " << error.what();
    }
    EXPECT_TRUE(hostGone());
}

qint64 TunnelTest::selectProfile(const QString& configuration, const QString& name)
{
    kelvra::Profile profile;
    // The id is drawn before the profile is created because the content path is derived from it.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = name;
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(configuration);
    // Selected last, once the profile is stored and its content written.
    SharedPreferences::selectedProfileID.set(*profile.id);
    return *profile.id;
}

void TunnelTest::setPrepared(const QString& regionID)
{
    // As the product prepares it: for the configuration of the selected profile.
    const auto selected = ProfileManager::blocking::get(SharedPreferences::selectedProfileID.get());
    KelvraPreparedProfile prepared;
    // With no selected profile the digest keeps its default value, and the record is stored all
    // the same.
    if (selected) {
        prepared.configurationSHA256 = Sha256::hex(selected->read().toUtf8());
    }
    prepared.regionID = regionID;
    prepared.countryName = QStringLiteral("Netherlands");
    prepared.countryCode = QStringLiteral("NL");
    prepared.preparationID = QStringLiteral("d4a4e3c6-7d21-4f3e-9a56-5e8f2b1c0a11");
    KelvraTunnelStateStore::shared().setPrepared(prepared);
}

bool TunnelTest::hostAnswers()
{
    // With no socket file the answer is no at once, without a request. A file alone proves
    // nothing, since it can outlast its host, so the request below decides.
    if (!QFile::exists(TunnelProtocol::socketPath())) {
        return false;
    }
    try {
        await(ExtensionChannel::request(QStringLiteral("tunnel.status"), {}, std::chrono::seconds(1)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TunnelTest::hostGone(std::chrono::milliseconds timeout) { return waitUntil([this] { return !hostAnswers(); }, timeout); }

std::unique_ptr<QTcpServer> TunnelTest::listener()
{
    auto server = std::make_unique<QTcpServer>();
    EXPECT_TRUE(server->listen(QHostAddress::LocalHost));
    return server;
}

quint16 TunnelTest::closedPort()
{
    // Listening without a port number makes the system pick a free one. It must be read before
    // close(), after which serverPort() returns 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString loopbackConfiguration(quint16 alivePort, quint16 deadPort)
{
    // Each arg() call fills the lowest-numbered marker left, so the order matters: ports 4001 and
    // 4002 give "alive" 4001 and "dead" 4002.
    return QStringLiteral(R"({
  "log": {"level": "info"},
  "outbounds": [
    {"type": "selector", "tag": "proxy", "outbounds": ["alive", "dead", "auto"], "default": "alive"},
    {"type": "urltest", "tag": "auto", "outbounds": ["alive", "dead"], "url": "http://127.0.0.1/generate_204", "interval": "1h"},
    {"type": "socks", "tag": "alive", "server": "127.0.0.1", "server_port": %1},
    {"type": "socks", "tag": "dead", "server": "127.0.0.1", "server_port": %2},
    {"type": "direct", "tag": "direct"}
  ],
  "route": {
    "rules": [{"clash_mode": "Direct", "outbound": "direct"}, {"clash_mode": "Global", "outbound": "proxy"}],
    "final": "proxy"
  },
  "experimental": {"clash_api": {"default_mode": "Rule"}}
})")
        .arg(alivePort)
        .arg(deadPort);
}

} // namespace kelvra::test
