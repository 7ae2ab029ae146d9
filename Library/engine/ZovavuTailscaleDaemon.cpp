/*
 * Turns requests to the local tailscaled into status snapshots, ping results and command answers.
 * A line on the watched bus, a finished command or a timer leads to refresh(), which reads the
 * whole status, and publish() then stores the snapshot and hands it to the subscribers. Two limits
 * shape the flow: one status read at a time, and a minimum gap between the starts of two reads,
 * with m_refreshWanted remembering a request that came too early. Subscriptions and pings live as
 * long as the tokens their callers hold, and the first subscriber starts the watching that the
 * last one ends.
 */
#include "Library/engine/ZovavuTailscaleDaemon.h"

#include "Library/core/SystemLog.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuTailscaleDaemonJson.h"
#include "Library/engine/ZovavuTailscaleLocalRequest.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

namespace kelvra {
namespace {

const SystemLog kZovavuTailscaleDaemonLog("ZovavuTailscaleDaemon");

ZovavuTailscaleLocalRequest* newRequest(ZovavuTailscaleLocalRequest::Kind kind, const QByteArray& method, const QByteArray& target,
    const QByteArray& body, QObject* parent)
{
    return new ZovavuTailscaleLocalRequest(kind, method, target, body, parent);
}

// Addresses are compared in parsed form, so two spellings of one IPv6 address match: "fd7a:0::1"
// finds a node listed as "fd7a::1". The machine's own node is tried before the peers.
std::optional<ZovavuTailscalePeer> nodeWithAddress(const ZovavuTailscaleEndpointStatus& status, const QHostAddress& address)
{
    const auto has = [&](const ZovavuTailscalePeer& node) {
        return std::any_of(node.tailscaleIPs.begin(), node.tailscaleIPs.end(), [&](const QString& ip) { return QHostAddress(ip) == address; });
    };
    if (status.self_ && has(*status.self_)) {
        return status.self_;
    }
    for (const ZovavuTailscaleUserGroup& group : status.userGroups) {
        for (const ZovavuTailscalePeer& node : group.peers) {
            if (has(node)) {
                return node;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// The caller's token is the only lasting owner of this record; the daemon keeps weak pointers, so
// dropping the token is what unsubscribes.
struct ZovavuTailscaleDaemon::Subscriber {
    std::shared_ptr<ZovavuTailscaleStatusHandler> handler;
};

// One continuous ping: a request a second, never two at once.
class ZovavuTailscaleDaemon::Ping : public QObject {
public:
    Ping(QByteArray target, std::shared_ptr<ZovavuTailscalePingHandler> handler)
        : m_target(std::move(target)), m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, &Ping::send);
        m_timer.start(kPingInterval);
        // The first ping goes out from the event loop rather than a full interval later, and not
        // before the caller has its token.
        QTimer::singleShot(0, this, &Ping::send);
    }

private:
    void send()
    {
        // m_request turns null by itself once the finished request is deleted, which lets the next
        // tick through. Ticks during a slow ping are dropped, not queued: an answer after 2.5 s
        // means the ticks at 1 s and 2 s send nothing and the one at 3 s does.
        if (m_request || m_ended) {
            return;
        }
        m_request = newRequest(ZovavuTailscaleLocalRequest::Kind::plain, "POST", m_target, {}, this);
        connect(m_request, &ZovavuTailscaleLocalRequest::finished, this, [this](int, const QByteArray& body) {
            m_request->deleteLater();
            m_handler->onPingResult(ZovavuTailscaleDaemonJson::pingResult(QJsonDocument::fromJson(body).object()));
        });
        connect(m_request, &ZovavuTailscaleLocalRequest::failed, this, [this](int status, const QString& message) {
            m_request->deleteLater();
            if (status != 0) {
                // The daemon answered but refused: each second says why, and the ping goes on.
                ZovavuTailscalePingResult refused;
                refused.error = message;
                m_handler->onPingResult(refused);
                return;
            }
            // Status 0 means that no answer came at all, which ends this ping for good. The flag
            // is needed besides stopping the timer, because the initial single shot does not
            // depend on m_timer.
            m_ended = true;
            m_timer.stop();
            m_handler->onError(message);
        });
        m_request->start();
    }

    QByteArray m_target;
    std::shared_ptr<ZovavuTailscalePingHandler> m_handler;
    QTimer m_timer;
    QPointer<ZovavuTailscaleLocalRequest> m_request;
    bool m_ended = false;
};

QStringList ZovavuTailscaleDaemon::endpointTags(const QString& configuration)
{
    QStringList tags;
    // Text that is not JSON, or has no such array, falls through as empty values and yields no
    // tags. Order matters to the callers, since the first tag becomes the served endpoint.
    const QJsonArray endpoints = QJsonDocument::fromJson(configuration.toUtf8()).object().value(QLatin1String("endpoints")).toArray();
    for (const QJsonValue& value : endpoints) {
        const QJsonObject endpoint = value.toObject();
        if (endpoint.value(QLatin1String("type")).toString() == QLatin1String("tailscale")) {
            tags.append(endpoint.value(QLatin1String("tag")).toString());
        }
    }
    return tags;
}

ZovavuTailscaleDaemon::ZovavuTailscaleDaemon(QObject* parent)
    : QObject(parent)
    , m_retry(new QTimer(this))
    , m_refresh(new QTimer(this))
    , m_gap(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_gap->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &ZovavuTailscaleDaemon::startWatching);
    connect(m_refresh, &QTimer::timeout, this, &ZovavuTailscaleDaemon::refresh);
    connect(m_gap, &QTimer::timeout, this, [this] {
        // The flag is cleared before the call because refresh() sets it again when a read is still
        // running.
        if (std::exchange(m_refreshWanted, false)) {
            refresh();
        }
    });
}

ZovavuTailscaleDaemon::~ZovavuTailscaleDaemon() { stopWatching(); }

void ZovavuTailscaleDaemon::setEndpointTags(const QStringList& tags)
{
    // Unchanged tags leave the running watch and the latest snapshot alone.
    if (tags == m_tags) {
        return;
    }
    m_tags = tags;
    for (qsizetype i = 1; i < tags.size(); ++i) {
        kZovavuTailscaleDaemonLog.warning(QStringLiteral("Tailscale endpoint \"%1\" is not served: tailscaled on this machine is one node, which serves \"%2\"")
                         .arg(tags[i], tags[0]));
    }
    // The old snapshot describes the old tags, and without subscribers nothing below would drop
    // it.
    m_latest.reset();
    if (!m_subscribers.empty()) {
        // A full restart also covers a change to or from an empty list: startWatching() opens the
        // bus only when there are tags and otherwise publishes an empty snapshot.
        stopWatching();
        startWatching();
    }
}

std::shared_ptr<void> ZovavuTailscaleDaemon::subscribe(std::shared_ptr<ZovavuTailscaleStatusHandler> handler)
{
    QPointer<ZovavuTailscaleDaemon> self(this);
    std::shared_ptr<Subscriber> subscriber(new Subscriber { std::move(handler) }, [self](Subscriber* gone) {
        delete gone;
        // A token may outlive the daemon, in which case there is no list left to tidy.
        if (!self) {
            return;
        }
        // The reference count is already zero when this deleter runs, so the departing entry
        // counts as expired and is removed here too.
        std::erase_if(self->m_subscribers, [](const std::weak_ptr<Subscriber>& s) { return s.expired(); });
        if (self->m_subscribers.empty()) {
            self->stopWatching();
        }
    });
    // Registration comes before startWatching(), which returns at once when the list is empty.
    m_subscribers.push_back(subscriber);
    if (m_latest) {
        subscriber->handler->onStatusUpdate(*m_latest);
    }
    // Later subscribers join the watch that is already running and begin with the stored snapshot,
    // if there is one.
    if (m_subscribers.size() == 1) {
        startWatching();
    }
    return subscriber;
}

// With the tags "a" and "b", "a" passes, "b" is refused as unsupported and "c" as not found. The
// first check also guarantees that the list is not empty when first() is called.
void ZovavuTailscaleDaemon::checkServed(const QString& endpointTag) const
{
    if (!m_tags.contains(endpointTag)) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("No Tailscale endpoint \"%1\" is running.").arg(endpointTag));
    }
    if (m_tags.first() != endpointTag) {
        throw ZovavuCommandError(ZovavuCommandError::unsupported,
            QStringLiteral("The Tailscale endpoint \"%1\" is not served: tailscaled on this machine is one node, which serves \"%2\".")
                .arg(endpointTag, m_tags.first()));
    }
}

void ZovavuTailscaleDaemon::logout(const QString& endpointTag, Done done)
{
    // Unlike ping(), which lets the exception out, this reports the refusal through the callback,
    // before the call returns.
    try {
        checkServed(endpointTag);
    } catch (const ZovavuCommandError& error) {
        done(error.description());
        return;
    }
    send("POST", "/localapi/v0/logout", {}, std::move(done));
}

void ZovavuTailscaleDaemon::setExitNode(const QString& endpointTag, const QString& stableID, Done done)
{
    try {
        checkServed(endpointTag);
    } catch (const ZovavuCommandError& error) {
        done(error.description());
        return;
    }
    // Each "...Set" member marks the preference beside it as one to change; preferences without
    // such a mark keep their values.
    QJsonObject prefs { { "ExitNodeIDSet", true }, { "ExitNodeID", stableID } };
    if (stableID.isEmpty()) {
        // An exit node chosen by address would otherwise stay on.
        prefs.insert(QStringLiteral("ExitNodeIPSet"), true);
        prefs.insert(QStringLiteral("ExitNodeIP"), QString());
    }
    send("PATCH", "/localapi/v0/prefs", QJsonDocument(prefs).toJson(QJsonDocument::Compact), std::move(done));
}

std::shared_ptr<void> ZovavuTailscaleDaemon::ping(const QString& endpointTag, const QString& peerIP,
    std::shared_ptr<ZovavuTailscalePingHandler> handler)
{
    checkServed(endpointTag);
    // This test also keeps anything but an address out of the request's query.
    if (QHostAddress(peerIP).isNull()) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("Not an IP address: %1").arg(peerIP));
    }
    // Encoding turns the colons of an IPv6 address into %3A, so "fd7a::1" is sent as
    // "fd7a%3A%3A1".
    const QByteArray target = "/localapi/v0/ping?ip=" + QUrl::toPercentEncoding(peerIP) + "&type=disco";
    // The ping has no QObject parent: the token alone owns it, and dropping the token destroys its
    // timer and any open request with it.
    return std::make_shared<Ping>(target, std::move(handler));
}

void ZovavuTailscaleDaemon::findPeer(const QString& endpointTag, const QString& address, PeerFound found)
{
    try {
        checkServed(endpointTag);
    } catch (const ZovavuCommandError& error) {
        found(std::nullopt, error.description());
        return;
    }
    const QHostAddress wanted(address);
    // Everything is captured by value because the answer may run after this call has returned.
    const auto answer = [endpointTag, address, wanted, found](const ZovavuTailscaleEndpointStatus& status) {
        // Text that is no address is stopped here, since a null address could equal a node entry
        // that does not parse either.
        const auto node = wanted.isNull() ? std::nullopt : nodeWithAddress(status, wanted);
        found(node, node ? std::nullopt
                         : std::optional<QString>(QStringLiteral("%1 is not the address of a node of the tailnet of \"%2\".").arg(address, endpointTag)));
    };
    if (m_latest && !m_latest->endpoints.isEmpty() && m_latest->endpoints.first().endpointTag == endpointTag) {
        answer(m_latest->endpoints.first());
        return;
    }
    // This read stands apart from m_statusRead: it neither starts the gap nor stores or publishes
    // what it learns.
    auto* request = newRequest(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/localapi/v0/status", {}, this);
    connect(request, &ZovavuTailscaleLocalRequest::finished, this, [request, endpointTag, answer](int, const QByteArray& body) {
        request->deleteLater();
        answer(ZovavuTailscaleDaemonJson::endpointStatus(endpointTag, QJsonDocument::fromJson(body).object()));
    });
    connect(request, &ZovavuTailscaleLocalRequest::failed, this, [request, found](int, const QString& message) {
        request->deleteLater();
        found(std::nullopt, QStringLiteral("No status from tailscaled: %1").arg(message));
    });
    request->start();
}

void ZovavuTailscaleDaemon::send(const QByteArray& method, const QByteArray& target, const QByteArray& body, Done done)
{
    auto* request = newRequest(ZovavuTailscaleLocalRequest::Kind::plain, method, target, body, this);
    connect(request, &ZovavuTailscaleLocalRequest::finished, this, [this, request, done](int, const QByteArray&) {
        request->deleteLater();
        done(std::nullopt);
        // Subscribers see the change without waiting for the bus.
        if (!m_subscribers.empty()) {
            // Going through requestRefresh() keeps a burst of commands within the minimum gap.
            requestRefresh();
        }
    });
    connect(request, &ZovavuTailscaleLocalRequest::failed, this, [request, done](int, const QString& message) {
        request->deleteLater();
        done(message);
    });
    request->start();
}

void ZovavuTailscaleDaemon::startWatching()
{
    if (m_subscribers.empty()) {
        return;
    }
    if (m_tags.isEmpty()) {
        publish({});
        return;
    }
    // The retry timer also leads here, so a watch that is still open is kept and not doubled.
    if (!m_watch) {
        m_watch = newRequest(ZovavuTailscaleLocalRequest::Kind::stream, "GET", "/localapi/v0/watch-ipn-bus?mask=2", {}, this);
        // The content of a line is not used; its arrival alone asks for a new read.
        connect(m_watch, &ZovavuTailscaleLocalRequest::line, this, &ZovavuTailscaleDaemon::requestRefresh);
        connect(m_watch, &ZovavuTailscaleLocalRequest::failed, this, &ZovavuTailscaleDaemon::watchFailed);
        m_watch->start();
    }
    m_refresh->start(kRefreshInterval);
    requestRefresh();
}

void ZovavuTailscaleDaemon::stopWatching()
{
    // Deleting at once, not later, ensures that neither request can report after the stop. Both
    // pointers become null by themselves, and deleting null does nothing.
    delete m_watch.data();
    delete m_statusRead.data();
    m_retry->stop();
    m_refresh->stop();
    m_gap->stop();
    m_refreshWanted = false;
    // Without this, the next subscriber would first get a stale snapshot, and findPeer() would
    // answer from it.
    m_latest.reset();
}

void ZovavuTailscaleDaemon::watchFailed()
{
    m_watch->deleteLater();
    // The pointer is cleared now because deletion is deferred, and startWatching() opens a new
    // watch only when it is null.
    m_watch = nullptr;
    // The status read tells whether the daemon is there; the bus is tried again.
    m_retry->start(kRetryInterval);
    requestRefresh();
}

void ZovavuTailscaleDaemon::requestRefresh()
{
    // Early requests merge into one. With lines at 0, 0.2 and 0.5 s and a quick answer, one read
    // starts at 0 s and one more at 1 s, when the gap ends.
    if (m_gap->isActive() || m_statusRead) {
        m_refreshWanted = true;
        return;
    }
    refresh();
}

void ZovavuTailscaleDaemon::refresh()
{
    if (m_statusRead) {
        m_refreshWanted = true;
        return;
    }
    // Both timers count from the start of this read, so the periodic one fires only after a full
    // interval without any read.
    m_gap->start(kMinimumRefreshGap);
    m_refresh->start(kRefreshInterval);
    m_statusRead = newRequest(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/localapi/v0/status", {}, this);
    // Whichever ends last, the gap or the read, starts the remembered refresh. A read of 0.3 s
    // leaves it to the gap timer; during one of 2.5 s the gap ends first, refresh() sets the flag
    // again, and this starts the next read.
    const auto settle = [this] {
        m_statusRead->deleteLater();
        m_statusRead = nullptr;
        if (m_refreshWanted && !m_gap->isActive()) {
            m_refreshWanted = false;
            refresh();
        }
    };
    connect(m_statusRead, &ZovavuTailscaleLocalRequest::finished, this, [this, settle](int, const QByteArray& body) {
        const QJsonObject status = QJsonDocument::fromJson(body).object();
        ZovavuTailscaleStatusUpdate update;
        for (qsizetype i = 0; i < m_tags.size(); ++i) {
            update.endpoints.append(i == 0 ? ZovavuTailscaleDaemonJson::endpointStatus(m_tags[i], status)
                                           : ZovavuTailscaleDaemonJson::noState(m_tags[i]));
        }
        // Settling must precede publishing: a handler may drop the last token, and stopWatching()
        // would then delete the request that is still emitting this signal.
        settle();
        publish(update);
    });
    connect(m_statusRead, &ZovavuTailscaleLocalRequest::failed, this, [this, settle](int, const QString& message) {
        // Publishing below makes the two equal, so a lasting outage is not logged again at each
        // failed read.
        if (m_latest != noStateUpdate()) {
            kZovavuTailscaleDaemonLog.info(QStringLiteral("no status from tailscaled: %1").arg(message));
        }
        settle();
        // A retry already counting down is left alone, since starting it again would push it back.
        if (!m_watch && !m_retry->isActive()) {
            m_retry->start(kRetryInterval);
        }
        publish(noStateUpdate());
    });
    m_statusRead->start();
}

ZovavuTailscaleStatusUpdate ZovavuTailscaleDaemon::noStateUpdate() const
{
    ZovavuTailscaleStatusUpdate update;
    for (const QString& tag : m_tags) {
        update.endpoints.append(ZovavuTailscaleDaemonJson::noState(tag));
    }
    return update;
}

void ZovavuTailscaleDaemon::publish(const ZovavuTailscaleStatusUpdate& update)
{
    // Stored first, so that whoever subscribes from inside a handler gets this snapshot.
    m_latest = update;
    // A handler may end its own subscription; walk a copy.
    const auto subscribers = m_subscribers;
    for (const auto& weak : subscribers) {
        // The lock skips subscribers that left during the walk and keeps the current one's record
        // alive through its call.
        if (const auto subscriber = weak.lock()) {
            subscriber->handler->onStatusUpdate(update);
        }
    }
}

} // namespace kelvra
