/*
 * Follows the engine's Tailscale status and passes what it learns to the pages and the SSH peer
 * store. subscribe() starts openSubscription(), whose handler reports back to applyUpdate() or
 * applyError(); both check the generation and the subscribed flag before they touch anything. Each
 * snapshot replaces the endpoint list whole and then refills the peer store, while an error or
 * close() empties both. A store set after a snapshot is filled only by the next one. The exit-node
 * and log-out commands run apart from the stream, each asking the target for a client.
 */
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"

#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/tunnel/CommandTarget.h"

namespace kelvra {
namespace {

// Reaches the view model only while it exists, and only for its own subscribe.
class StatusHandler : public ZovavuTailscaleStatusHandler {
public:
    StatusHandler(TailscaleStatusViewModel* model, quint64 generation) : m_model(model), m_generation(generation) {}

    void onStatusUpdate(const ZovavuTailscaleStatusUpdate& update) override
    {
        if (m_model) {
            m_model->applyUpdate(m_generation, update);
        }
    }
    void onError(const std::optional<QString>& message) override
    {
        if (m_model) {
            m_model->applyError(m_generation, message);
        }
    }

private:
    QPointer<TailscaleStatusViewModel> m_model;
    quint64 m_generation;
};

// The handler is taken by value, so the coroutine's frame holds it across the wait.
QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>> subscribeThroughHost(
    const CommandTarget* target, std::shared_ptr<ZovavuTailscaleStatusHandler> handler)
{
    const auto client = CommandTarget::clientOf(target);
    co_return co_await client->subscribeTailscaleStatus(handler);
}

} // namespace

// Binding the target first leaves a callable that takes only the handler, as Subscribe requires;
// setSubscribe() can replace it.
TailscaleStatusViewModel::TailscaleStatusViewModel(const CommandTarget* target, QObject* parent)
    : BaseViewModel(parent), m_target(target), m_subscribe(std::bind_front(&subscribeThroughHost, target))
{
}

// Ends the stream only. close() would also emit signals and empty the peer store, which others
// share.
TailscaleStatusViewModel::~TailscaleStatusViewModel() { m_subscription.close(); }

void TailscaleStatusViewModel::subscribe()
{
    // The flag is set before the stream is open, so a second call while the first is still opening
    // also returns here.
    if (m_subscribed) {
        return;
    }
    setSubscribed(true);
    [[maybe_unused]] auto task = openSubscription(m_subscription.begin());
}

QCoro::Task<void> TailscaleStatusViewModel::openSubscription(quint64 generation)
{
    // The view model may be destroyed during the wait, so after it members are reached only
    // through this pointer.
    QPointer<TailscaleStatusViewModel> self(this);
    // A copy in the coroutine's frame stays alive even if setSubscribe() replaces the member, or
    // the view model goes, while the call is suspended.
    const Subscribe subscribe = m_subscribe;
    std::shared_ptr<ZovavuTailscaleStatusSubscription> subscription;
    try {
        subscription = co_await subscribe(std::make_shared<StatusHandler>(this, generation));
    } catch (...) {
        // The failure of an overtaken request must not undo a newer one. For the current one the
        // flag falls again, so subscribe() can be called anew.
        if (self && self->m_subscription.isCurrent(generation)) {
            self->setSubscribed(false);
            self->m_endpoints.clear();
            Q_EMIT self->endpointsChanged();
        }
        co_return;
    }
    // The slot went with the view model, so this is the last place that can close the stream.
    if (!self) {
        subscription->close();
        co_return;
    }
    // An error reported while the stream was still opening has already cleared the flag and raised
    // the generation, so adopt() closes the stream instead of keeping it.
    self->m_subscription.adopt(generation, std::move(subscription), self->m_subscribed);
}

void TailscaleStatusViewModel::close()
{
    // The generation rises before the signals below go out, so a report still on its way is
    // already stale.
    m_subscription.close();
    setSubscribed(false);
    clear();
}

void TailscaleStatusViewModel::clear()
{
    m_endpoints.clear();
    Q_EMIT endpointsChanged();
    // Peers of an ended stream would otherwise stay on offer in the menus fed by this store.
    if (m_peerStore) {
        m_peerStore->setSSHPeers({});
        m_peerStore->setQuickConnectPeerIDs({});
    }
}

std::optional<TailscaleEndpointData> TailscaleStatusViewModel::endpoint(const QString& endpointTag) const
{
    for (const TailscaleEndpointData& endpoint : m_endpoints) {
        if (endpoint.endpointTag == endpointTag) {
            return endpoint;
        }
    }
    return std::nullopt;
}

void TailscaleStatusViewModel::applyUpdate(quint64 generation, const ZovavuTailscaleStatusUpdate& update)
{
    if (!m_subscription.isCurrent(generation) || !m_subscribed) {
        return;
    }
    m_endpoints = update.endpoints;
    Q_EMIT endpointsChanged();
    updatePeerStore(generation);
}

void TailscaleStatusViewModel::applyError(quint64 generation, const std::optional<QString>& message)
{
    if (!m_subscription.isCurrent(generation) || !m_subscribed) {
        return;
    }
    m_subscription.release();
    setSubscribed(false);
    clear();
    // Without a message the stream ends with no alert.
    if (message) {
        setAlert(AlertState::fromErrorMessage(*message));
    }
}

void TailscaleStatusViewModel::updatePeerStore(quint64 generation)
{
    QList<TailscaleSSHPeerEntry> entries;
    for (const TailscaleEndpointData& endpoint : std::as_const(m_endpoints)) {
        for (const TailscaleUserGroupData& group : endpoint.userGroups) {
            for (const TailscalePeerData& peer : group.peers) {
                if (TailscaleStatusRecords::offersSSH(peer)) {
                    // offersSSH() has required at least one address, so first() has an element to
                    // return.
                    entries.append({ endpoint.endpointTag, peer.hostName, peer.tailscaleIPs.first(), peer.stableID, peer.sshHostKeys });
                }
            }
        }
    }
    if (!m_peerStore) {
        return;
    }
    m_peerStore->setSSHPeers(entries);
    // The marks the options sheet stored reach the store again with every snapshot.
    [[maybe_unused]] auto task = [](QPointer<TailscaleStatusViewModel> self, quint64 generation) -> QCoro::Task<void> {
        // The read suspends, and close() may empty the store meanwhile; the checks after it keep
        // old marks from filling it again. The pointer and generation are parameters, not
        // captures, because the temporary lambda is gone after the first suspension while
        // parameters live on in the coroutine's frame.
        const QSet<QString> marked = co_await SharedPreferences::tailscaleSSHQuickConnectPeers.getAsync();
        if (self && self->m_subscription.isCurrent(generation) && self->m_subscribed && self->m_peerStore) {
            self->m_peerStore->setQuickConnectPeerIDs(marked);
        }
    }(this, generation);
}

QCoro::Task<void> TailscaleStatusViewModel::setExitNode(QString endpointTag, QString stableID)
{
    // The inner task works on its own copies of the target and the strings, not on members.
    co_await runWithAlert(
        [target = m_target, endpointTag, stableID]() -> QCoro::Task<void> {
            const auto client = CommandTarget::clientOf(target);
            co_await client->setTailscaleExitNode(endpointTag, stableID);
        },
        QStringLiteral("set exit node"));
}

QCoro::Task<void> TailscaleStatusViewModel::logout(QString endpointTag)
{
    co_await runWithAlert(
        [target = m_target, endpointTag]() -> QCoro::Task<void> {
            const auto client = CommandTarget::clientOf(target);
            co_await client->tailscaleLogout(endpointTag);
        },
        QStringLiteral("logout"));
}

void TailscaleStatusViewModel::setSubscribed(bool subscribed)
{
    // Signals only a real change, so close() on an unsubscribed model does not emit
    // isSubscribedChanged.
    if (m_subscribed != subscribed) {
        m_subscribed = subscribed;
        Q_EMIT isSubscribedChanged();
    }
}

} // namespace kelvra
