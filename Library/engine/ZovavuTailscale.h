#pragma once
// The engine's Tailscale status and ping records and the handler interfaces their streams
// report through. Lists keep the engine's order; texts the daemon leaves out are empty.

#include "Library/engine/ZovavuTailscaleBackendState.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

struct ZovavuTailscalePeer {
    QString stableID;
    QString hostName;
    QString dnsName;
    QString os;
    QStringList tailscaleIPs;
    QStringList sshHostKeys;
    bool online = false;
    bool exitNode = false;
    bool exitNodeOption = false;
    bool shareeNode = false;
    bool expired = false;
    bool active = false;
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    // Seconds since 1970; 0 when the daemon gives none.
    qint64 keyExpiry = 0;
    qint64 lastSeen = 0;

    bool operator==(const ZovavuTailscalePeer&) const = default;
};

struct ZovavuTailscaleUserGroup {
    qint64 userID = 0;
    QString loginName;
    QString displayName;
    QString profilePicURL;
    QList<ZovavuTailscalePeer> peers;

    bool operator==(const ZovavuTailscaleUserGroup&) const = default;
};

struct ZovavuTailscaleEndpointStatus {
    QString endpointTag;
    ZovavuTailscaleBackendState backendState;
    QString authURL;
    QString networkName;
    QString magicDNSSuffix;
    std::optional<ZovavuTailscalePeer> self_;
    std::optional<ZovavuTailscalePeer> exitNode;
    QList<ZovavuTailscaleUserGroup> userGroups;
    bool keyAuth = false;

    bool operator==(const ZovavuTailscaleEndpointStatus&) const = default;
};

struct ZovavuTailscaleStatusUpdate {
    QList<ZovavuTailscaleEndpointStatus> endpoints;

    bool operator==(const ZovavuTailscaleStatusUpdate&) const = default;
};

struct ZovavuTailscalePingResult {
    double latencyMs = 0;
    bool isDirect = false;
    QString derpRegionCode;
    QString endpoint;
    // The daemon's text for a ping that got no answer; empty for a reply.
    QString error;

    bool operator==(const ZovavuTailscalePingResult&) const = default;
};

// Complete snapshots until the subscription is closed; onError ends it.
class ZovavuTailscaleStatusHandler {
public:
    virtual ~ZovavuTailscaleStatusHandler() = default;
    virtual void onStatusUpdate(const ZovavuTailscaleStatusUpdate& update) = 0;
    virtual void onError(const std::optional<QString>& message) = 0;
};

// One result per ping until the session is closed; onError ends it.
class ZovavuTailscalePingHandler {
public:
    virtual ~ZovavuTailscalePingHandler() = default;
    virtual void onPingResult(const ZovavuTailscalePingResult& result) = 0;
    virtual void onError(const std::optional<QString>& message) = 0;
};

// What an SSH session to a Tailscale peer is started with. The host keys are the peer's
// keys as the tailnet announces them ("type base64 [comment]"); the server's key must be one.
struct ZovavuTailscaleSSHOptions {
    QString endpointTag;
    QString peerAddress;
    QString username;
    QString terminalType;
    qint32 columns = 80;
    qint32 rows = 24;
    QStringList hostKeys;
    bool forwardAgent = false;

    bool operator==(const ZovavuTailscaleSSHOptions&) const = default;
};

// The reports of one SSH session: banners while it authenticates, onReady once the shell
// runs, its output, and one end: onExit (the remote side ended; errorMessage set when it
// ended with a failure) or onError (it could not be set up, or the connection dropped).
class ZovavuTailscaleSSHHandler {
public:
    virtual ~ZovavuTailscaleSSHHandler() = default;
    virtual void onReady() = 0;
    virtual void onOutput(const QByteArray& bytes) = 0;
    virtual void onAuthBanner(const std::optional<QString>& banner) = 0;
    virtual void onExit(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage) = 0;
    virtual void onError(const std::optional<QString>& message) = 0;
};

} // namespace kelvra
