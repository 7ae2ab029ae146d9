#pragma once
// The live Tailscale status of the engine the engine windows control, for the Tailscale
// pages: the subscription's snapshots as endpoint records, the SSH peers they give the
// shared peer store, and the exit-node and log-out commands, whose failures become the
// alert. Each subscribe carries a generation: a subscription that arrives after close() or
// for an older subscribe is closed at once, and one that is replaced is closed, so no
// stream runs on unseen. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSessionSlot.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"
#include "Library/tunnel/ZovavuTestSession.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class CommandTarget;

class TailscaleStatusViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isSubscribed READ isSubscribed NOTIFY isSubscribedChanged)

public:
    // Opens the engine's status stream with the handler; by default on the engine the
    // target controls.
    using Subscribe = std::function<QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>>(
        std::shared_ptr<ZovavuTailscaleStatusHandler> handler)>;

    // Talks to the engine `target` controls; this device's for none.
    explicit TailscaleStatusViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);
    ~TailscaleStatusViewModel() override;

    const QList<TailscaleEndpointData>& endpoints() const { return m_endpoints; }
    bool isSubscribed() const { return m_subscribed; }
    void setPeerStore(TailscaleSSHPeerStore* store) { m_peerStore = store; }
    TailscaleSSHPeerStore* peerStore() const { return m_peerStore; }
    const CommandTarget* commandTarget() const { return m_target; }

    void subscribe();
    void close();
    std::optional<TailscaleEndpointData> endpoint(const QString& endpointTag) const;
    // Never throw: a failure becomes the alert.
    QCoro::Task<void> setExitNode(QString endpointTag, QString stableID);
    QCoro::Task<void> logout(QString endpointTag);

    void setSubscribe(Subscribe subscribe) { m_subscribe = std::move(subscribe); }

    // The handler's reports, for the subscribe of `generation`.
    void applyUpdate(quint64 generation, const ZovavuTailscaleStatusUpdate& update);
    void applyError(quint64 generation, const std::optional<QString>& message);

Q_SIGNALS:
    void endpointsChanged();
    void isSubscribedChanged();

private:
    QCoro::Task<void> openSubscription(quint64 generation);
    // After the snapshot of `generation`'s subscription.
    void updatePeerStore(quint64 generation);
    void clear();
    void setSubscribed(bool subscribed);

    QList<TailscaleEndpointData> m_endpoints;
    bool m_subscribed = false;
    QPointer<TailscaleSSHPeerStore> m_peerStore;
    TailscaleSessionSlot m_subscription;
    const CommandTarget* m_target;
    Subscribe m_subscribe;
};

} // namespace kelvra
