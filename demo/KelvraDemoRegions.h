#pragma once
// The demo's servers: one TCP listener per region on [::1] (the latency probe refuses IPv4
// loopback), so every latency figure the application shows is a real handshake with a
// socket of this process. One region has no listener at all: it shows how an unreachable
// server looks (unless every region is asked to answer, as the start-up benchmarks do).
// Listeners accept, read and drop what arrives; no traffic is carried.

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
};

class KelvraDemoRegions : public QObject {
    Q_OBJECT

public:
    enum class Reachability {
        // One region refuses every connection.
        oneUnreachable,
        everyRegion,
    };

    // Opens the listeners; throws when [::1] cannot be listened on.
    explicit KelvraDemoRegions(Reachability reachability = Reachability::oneUnreachable, QObject* parent = nullptr);

    const QList<DemoRegion>& regions() const { return m_regions; }

    // The service's list of servers: each region with a VLESS Reality link whose user id is
    // `userID`, its probe endpoint and its load.
    QJsonArray serverList(const QString& userID, const QString& publicKey, const QString& shortID) const;

private:
    QList<DemoRegion> m_regions;
};

} // namespace kelvra::demo
