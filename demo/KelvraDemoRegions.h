#pragma once
// The demo's servers: one TCP listener per region on [::1] (the latency probe refuses IPv4
// loopback), so every latency figure the application shows is a real handshake with a
// socket of this process. One region shows what an unavailable one looks like: by default
// the service offers it only with a link the application cannot connect (a plain VLESS
// link, no Reality), so the application marks it unavailable at once, as a healthy
// service's user never waits for it; with a silent region it has a listener that never
// answers a connection, so the application's probe waits its limits for it; with every
// region answering (the start-up benchmarks) it is an ordinary region. Listeners accept,
// read and drop what arrives; no traffic is carried.

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

namespace kelvra::demo {

struct DemoRegion {
    QString id;          // the text after "#" in its links
    QString countryName; // as the service sends it
    QString countryCode;
    double loadMbps = 0;
    QString loadLevel;
    quint16 port = 0;    // on [::1]
    bool reachable = true;
    // Offered with a link the application refuses at once, and without a probe endpoint.
    bool unusable = false;
};

class KelvraDemoRegions : public QObject {
    Q_OBJECT

public:
    enum class Reachability {
        // One region is offered without a link the application can use.
        oneUnavailable,
        // One region's listener never answers a connection.
        oneSilent,
        everyRegion,
    };

    // Opens the listeners; throws when [::1] cannot be listened on.
    explicit KelvraDemoRegions(Reachability reachability = Reachability::oneUnavailable, QObject* parent = nullptr);
    ~KelvraDemoRegions() override;

    const QList<DemoRegion>& regions() const { return m_regions; }

    // The service's list of servers: each region with a VLESS Reality link whose user id is
    // `userID`, its probe endpoint and its load.
    QJsonArray serverList(const QString& userID, const QString& publicKey, const QString& shortID) const;

private:
    QList<DemoRegion> m_regions;
    // The silent region's listener and the one connection that fills its queue.
    QList<int> m_silentSockets;
};

} // namespace kelvra::demo
