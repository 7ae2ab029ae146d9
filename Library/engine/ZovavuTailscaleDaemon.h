#pragma once
// The engine's Tailscale endpoints, served from this machine's tailscaled: this engine
// carries no traffic, so an endpoint of type "tailscale" in the running configuration is
// the node the daemon already runs. One daemon is one node: the first such endpoint is
// served, every later one reads backend state "NoState" (and is logged once).
//
// Status: while anyone subscribes, the daemon's IPN bus is watched; a line on it makes the
// status be read again (at most once a second), as do 10 s without one. A daemon that
// cannot be reached gives "NoState" for every endpoint and is tried again every 5 s; the
// subscriptions stay. Commands and pings of the served endpoint go to the daemon; a refused
// one fails with the daemon's text (ZovavuTailscaleDaemonJson::errorText). Main thread.

#include "Library/engine/ZovavuTailscale.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kelvra {

class ZovavuTailscaleLocalRequest;

class ZovavuTailscaleDaemon : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRetryInterval { 5 };
    static constexpr std::chrono::seconds kRefreshInterval { 10 };
    static constexpr std::chrono::seconds kMinimumRefreshGap { 1 };
    static constexpr std::chrono::seconds kPingInterval { 1 };

    // The tags of the "tailscale" endpoints of a configuration, in order (none for a text
    // that is not a configuration).
    static QStringList endpointTags(const QString& configuration);

    explicit ZovavuTailscaleDaemon(QObject* parent = nullptr);
    ~ZovavuTailscaleDaemon() override;

    void setEndpointTags(const QStringList& tags);
    const QStringList& endpointTags() const { return m_tags; }

    // Snapshots for `handler` while the returned token lives; the latest one at once when
    // there is one.
    std::shared_ptr<void> subscribe(std::shared_ptr<ZovavuTailscaleStatusHandler> handler);

    using Done = std::function<void(const std::optional<QString>& error)>;
    void logout(const QString& endpointTag, Done done);
    // The empty ID turns the exit node off.
    void setExitNode(const QString& endpointTag, const QString& stableID, Done done);
    // Pings `peerIP` once a second while the returned token lives. Throws for an endpoint
    // that is not served.
    std::shared_ptr<void> ping(const QString& endpointTag, const QString& peerIP, std::shared_ptr<ZovavuTailscalePingHandler> handler);

    // The node of the served endpoint (self or a peer) one of whose Tailscale addresses is
    // `address`, from the latest status, or from one read of the daemon's status when nobody
    // subscribes. `found` gets the node or the error text, on this thread (maybe at once).
    using PeerFound = std::function<void(const std::optional<ZovavuTailscalePeer>& peer, const std::optional<QString>& error)>;
    void findPeer(const QString& endpointTag, const QString& address, PeerFound found);

private:
    struct Subscriber;
    class Ping;

    void checkServed(const QString& endpointTag) const;
    void send(const QByteArray& method, const QByteArray& target, const QByteArray& body, Done done);
    void startWatching();
    void stopWatching();
    void watchFailed();
    void requestRefresh();
    void refresh();
    void publish(const ZovavuTailscaleStatusUpdate& update);
    ZovavuTailscaleStatusUpdate noStateUpdate() const;

    QStringList m_tags;
    std::vector<std::weak_ptr<Subscriber>> m_subscribers;
    std::optional<ZovavuTailscaleStatusUpdate> m_latest;
    QPointer<ZovavuTailscaleLocalRequest> m_watch;
    QPointer<ZovavuTailscaleLocalRequest> m_statusRead;
    QTimer* m_retry;
    QTimer* m_refresh;
    QTimer* m_gap;
    bool m_refreshWanted = false;
};

} // namespace kelvra
