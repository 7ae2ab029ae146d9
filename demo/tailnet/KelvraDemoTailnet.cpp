#include "demo/tailnet/KelvraDemoTailnet.h"

#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "standins/TailscaledStandIn.h"
#include "standins/ThrowawaySshd.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrlQuery>

#include <chrono>

namespace kelvra {
namespace {

using test::FixtureResponse;

const QString kSelfAddress = QStringLiteral("100.101.0.1");

// A peer of the demo's status, and how it answers a ping: its latency in milliseconds (none:
// offline) and where a direct path ends, or the relay it goes through.
struct DemoPeer {
    const char* stableID;
    const char* hostName;
    const char* os;
    // Must be a key of the User object in demoStatus(), which defines 1 and 2.
    qint64 userID;
    QStringList addresses;
    std::optional<double> latencyMs;
    // Must not be null: ping() reads its first character to choose between this and the relay.
    const char* directEndpoint;
    const char* relay;
    bool exitNodeOption;
};

QList<DemoPeer> demoPeers()
{
    return {
        { "nDemoShell", "demo-shell", "linux", 1, { QStringLiteral("127.0.0.1") }, 0.4, "127.0.0.1:41641", "", false },
        { "nDemoExit", "exit-amsterdam", "linux", 1, { QStringLiteral("100.101.0.2"), QStringLiteral("fd7a:115c:a1e0::2") }, 18.0,
            "192.0.2.10:41641", "", true },
        { "nDemoNas", "home-nas", "linux", 1, { QStringLiteral("100.101.0.3") }, 42.0, "", "fra", false },
        { "nDemoPhone", "pixel", "android", 2, { QStringLiteral("100.101.0.4") }, 65.0, "", "ams", false },
        { "nDemoLaptop", "old-laptop", "windows", 2, { QStringLiteral("100.101.0.5") }, std::nullopt, "", "", true },
    };
}

// Converting to UTC first makes Qt::ISODate end the text in Z; a local time would be written
// without any offset.
QString rfc3339(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

// Gives this computer and its peers alike the values of an idle node that is online; demoStatus()
// then overrides what differs. PublicKey has to equal the key under which demoStatus() files the
// peer.
QJsonObject node(const QString& stableID, const QString& hostName, const QString& os, qint64 userID, const QStringList& addresses)
{
    return { { "ID", stableID }, { "PublicKey", QStringLiteral("nodekey:") + stableID }, { "HostName", hostName },
        { "DNSName", hostName + QStringLiteral(".tailnet.example.") }, { "OS", os }, { "UserID", userID },
        { "TailscaleIPs", QJsonArray::fromStringList(addresses) }, { "Online", true }, { "ExitNode", false }, { "ExitNodeOption", false },
        { "Active", false }, { "RxBytes", 0 }, { "TxBytes", 0 }, { "LastSeen", QStringLiteral("0001-01-01T00:00:00Z") },
        { "KeyExpiry", rfc3339(QDateTime::currentDateTimeUtc().addDays(120)) } };
}

QJsonObject demoStatus(const QString& sshHostKey)
{
    QString machine = QSysInfo::machineHostName();
    QJsonObject self = node(QStringLiteral("nDemoSelf"), machine.isEmpty() ? QStringLiteral("this-computer") : machine, QStringLiteral("linux"), 1,
        { kSelfAddress });
    QJsonObject peers;
    for (const DemoPeer& peer : demoPeers()) {
        QJsonObject entry = node(QLatin1String(peer.stableID), QLatin1String(peer.hostName), QLatin1String(peer.os), peer.userID, peer.addresses);
        entry.insert(QStringLiteral("ExitNodeOption"), peer.exitNodeOption);
        // No latency means offline, as for old-laptop: last seen three days ago here, and
        // unanswered in ping().
        if (!peer.latencyMs) {
            entry.insert(QStringLiteral("Online"), false);
            entry.insert(QStringLiteral("LastSeen"), rfc3339(QDateTime::currentDateTimeUtc().addDays(-3)));
        }
        if (QLatin1String(peer.hostName) == KelvraDemoTailnet::shellPeer) {
            entry.insert(QStringLiteral("sshHostKeys"), QJsonArray { sshHostKey });
        }
        peers.insert(QStringLiteral("nodekey:") + QLatin1String(peer.stableID), entry);
    }
    const QJsonObject users { { "1", QJsonObject { { "ID", 1 }, { "LoginName", "demo@example.com" }, { "DisplayName", "Demo User" } } },
        { "2", QJsonObject { { "ID", 2 }, { "LoginName", "family@example.com" }, { "DisplayName", "Family" } } } };
    return { { "Version", "1.76.6-demo" }, { "TUN", true }, { "BackendState", "Running" }, { "AuthURL", "" },
        { "TailscaleIPs", QJsonArray { kSelfAddress } }, { "Self", self }, { "Health", QJsonArray() }, { "MagicDNSSuffix", "tailnet.example" },
        { "CurrentTailnet", QJsonObject { { "Name", "demo@example.com" }, { "MagicDNSSuffix", "tailnet.example" }, { "MagicDNSEnabled", true } } },
        { "Peer", peers }, { "User", users } };
}

// A direct-only engine whose one Tailscale endpoint is this computer's node.
const char* const kProfileConfiguration = R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "tun", "tag": "tun-in", "address": ["172.19.0.1/30"]}],
  "outbounds": [{"type": "direct", "tag": "direct"}],
  "endpoints": [{"type": "tailscale", "tag": "demo-tailnet"}]
})";

} // namespace

KelvraDemoTailnet::KelvraDemoTailnet(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
{
}

KelvraDemoTailnet::~KelvraDemoTailnet() = default;

QString KelvraDemoTailnet::socketPath() const { return m_directory + QStringLiteral("/tailscaled.sock"); }

quint16 KelvraDemoTailnet::sshPort() const { return m_sshd ? m_sshd->port() : 0; }

std::optional<QString> KelvraDemoTailnet::start()
{
    if (!QDir().mkpath(m_directory) || !QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return QStringLiteral("cannot make %1").arg(m_directory);
    }
    if (const auto missing = test::ThrowawaySshd::missingTools()) {
        return *missing;
    }
    m_sshd = std::make_unique<test::ThrowawaySshd>(m_directory + QStringLiteral("/sshd"),
        QStringLiteral("%1: a throwaway sshd of the Kelvra demo on 127.0.0.1, signed in with the demo's own key.\n\n").arg(shellPeer));
    if (!m_sshd->isRunning()) {
        return m_sshd->failure();
    }
    m_agentSocket = m_sshd->startAgent();
    if (m_agentSocket.isEmpty()) {
        return m_sshd->failure();
    }
    m_status = demoStatus(m_sshd->hostKeyLine());
    m_daemon = test::startTailscaledStandIn(socketPath(), QJsonDocument(m_status).toJson(QJsonDocument::Compact));
    if (!m_daemon->isListening()) {
        return QStringLiteral("cannot listen on %1").arg(socketPath());
    }
    m_daemon->setRecording(false);
    m_daemon->setHandler([this](const test::FixtureRequest& request) { return answer(request); });
    try {
        m_profileID = storeProfile();
    } catch (const std::exception& error) {
        return QStringLiteral("cannot store the profile %1: %2").arg(profileName, QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

std::optional<FixtureResponse> KelvraDemoTailnet::answer(const test::FixtureRequest& request)
{
    // Held through ping() as well, which reads m_status without locking; QMutex is not recursive
    // here, so ping() must not lock it again.
    QMutexLocker lock(&m_mutex);
    if (request.method == "GET" && request.path == test::statusPath) {
        return FixtureResponse::json(200, QJsonDocument(m_status).toJson(QJsonDocument::Compact));
    }
    if (request.method == "POST" && request.path == test::pingPath) {
        return ping(QUrlQuery(request.query).queryItemValue(QStringLiteral("ip")));
    }
    if (request.method == "PATCH" && request.path == test::prefsPath) {
        // A missing or empty ExitNodeID, or a body that is not JSON, gives an empty text and
        // clears the flag on each peer. With nDemoExit, that peer alone gets true and a former
        // choice goes back to false.
        const QString exitNode = QJsonDocument::fromJson(request.body).object().value(QLatin1String("ExitNodeID")).toString();
        QJsonObject peers = m_status.value(QLatin1String("Peer")).toObject();
        for (auto it = peers.begin(); it != peers.end(); ++it) {
            QJsonObject peer = it->toObject();
            peer.insert(QStringLiteral("ExitNode"), !exitNode.isEmpty() && peer.value(QLatin1String("ID")).toString() == exitNode);
            *it = peer;
        }
        // toObject() gave a copy, so the edited peers reach the status only through this insert.
        m_status.insert(QStringLiteral("Peer"), peers);
        announceChange();
        return FixtureResponse::json(200, "{}");
    }
    // After a logout the peers are gone from the status, yet ping() still finds them in its table
    // and answers "no reply" instead of 404.
    if (request.method == "POST" && request.path == test::logoutPath) {
        m_status.insert(QStringLiteral("BackendState"), QStringLiteral("NeedsLogin"));
        m_status.insert(QStringLiteral("Peer"), QJsonObject());
        announceChange();
        return FixtureResponse::text(200, "");
    }
    // The bus and anything else: the stand-in's own answers.
    return std::nullopt;
}

// The waiting is left to the response's delay field, so the caller's lock is not kept for the
// length of the round trip.
FixtureResponse KelvraDemoTailnet::ping(const QString& address)
{
    const QList<DemoPeer> peers = demoPeers();
    const auto found = std::find_if(peers.begin(), peers.end(), [&](const DemoPeer& peer) { return peer.addresses.contains(address); });
    if (found == peers.end()) {
        return FixtureResponse::json(404, QJsonDocument(QJsonObject { { "error", QStringLiteral("no peer has the address %1").arg(address) } }).toJson());
    }
    if (m_status.value(QLatin1String("BackendState")).toString() != QLatin1String("Running") || !found->latencyMs) {
        FixtureResponse silent = FixtureResponse::json(200, QJsonDocument(QJsonObject { { "IP", address }, { "Err", "no reply" } }).toJson());
        silent.delay = std::chrono::seconds(2);
        return silent;
    }
    // A round trip varies a little from one ping to the next.
    const double latency = *found->latencyMs * (0.9 + 0.2 * QRandomGenerator::global()->generateDouble());
    // For exit-amsterdam, 18 ms becomes 16.2 to just under 19.8 ms, sent as roughly 0.0162 to
    // 0.0198 seconds.
    QJsonObject reply { { "IP", address }, { "LatencySeconds", latency / 1000 } };
    if (*found->directEndpoint) {
        reply.insert(QStringLiteral("Endpoint"), QLatin1String(found->directEndpoint));
    } else {
        reply.insert(QStringLiteral("DERPRegionCode"), QLatin1String(found->relay));
    }
    FixtureResponse response = FixtureResponse::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // The cast drops the fraction: demo-shell's 0.36 to 0.44 ms become no delay, though its reply
    // still carries the fractional figure.
    response.delay = std::chrono::milliseconds(qint64(latency));
    return response;
}

// Queued with this object as context, so answer() can return first, and the push is dropped if the
// object is destroyed before it runs.
void KelvraDemoTailnet::announceChange()
{
    // The server's own thread answers this request; pushing waits for that thread.
    QMetaObject::invokeMethod(
        this, [this] { m_daemon->push(test::busPath, "{\"Version\":\"1.76.6\"}\n"); }, Qt::QueuedConnection);
}

// Looks the profile up by name first, so repeated starts reuse one entry and its ID; the content
// is rewritten each time, which undoes edits made to it. Exceptions pass to start(), which turns
// them into its reason text.
qint64 KelvraDemoTailnet::storeProfile()
{
    std::optional<Profile> profile = ProfileManager::blocking::getByName(profileName);
    if (!profile) {
        Profile created;
        created.id = ProfileManager::blocking::nextID();
        created.name = profileName;
        created.path = Profile::ownContentPath(*created.id);
        profile = ProfileManager::blocking::create(created);
    }
    profile->write(QString::fromUtf8(kProfileConfiguration));
    return *profile->id;
}

} // namespace kelvra
