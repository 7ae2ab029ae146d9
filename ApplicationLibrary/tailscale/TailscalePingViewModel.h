#pragma once
// A continuous Tailscale ping of one peer through the engine, for the peer page's ping
// section: the latest reply, whether it went direct or through a DERP region, its error
// text, and the latencies of the last 30 good replies. Each start carries a generation: a
// ping session that arrives after stop() or for an older start is closed at once, so no
// ping runs on unseen. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSessionSlot.h"
#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/ZovavuTestSession.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>

namespace kelvra {

class CommandTarget;

class TailscalePingViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)

public:
    static constexpr qsizetype maxHistorySize = 30;

    // Opens the engine's ping with the handler; by default on the engine the target
    // controls.
    using StartPing = std::function<QCoro::Task<std::shared_ptr<ZovavuTailscalePingSession>>(
        QString endpointTag, QString peerIP, std::shared_ptr<ZovavuTailscalePingHandler> handler)>;

    // Pings through the engine `target` controls; this device's for none.
    explicit TailscalePingViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);
    ~TailscalePingViewModel() override;

    bool isRunning() const { return m_running; }
    double latencyMs() const { return m_latencyMs; }
    bool isDirect() const { return m_direct; }
    const QString& derpRegionCode() const { return m_derpRegionCode; }
    const QString& endpoint() const { return m_endpoint; }
    bool hasResult() const { return m_hasResult; }
    const QString& pingError() const { return m_pingError; }
    const QList<double>& latencyHistory() const { return m_history; }

    void start(const QString& endpointTag, const QString& peerIP);
    void stop();

    void setStartPing(StartPing start) { m_startPing = std::move(start); }

    // The handler's reports, for the start of `generation`.
    void applyResult(quint64 generation, const ZovavuTailscalePingResult& result);
    void applyError(quint64 generation);

Q_SIGNALS:
    // Any published member changed.
    void changed();

private:
    QCoro::Task<void> openPing(quint64 generation, QString endpointTag, QString peerIP);

    bool m_running = false;
    double m_latencyMs = 0;
    bool m_direct = false;
    QString m_derpRegionCode;
    QString m_endpoint;
    bool m_hasResult = false;
    QString m_pingError;
    QList<double> m_history;
    TailscaleSessionSlot m_session;
    StartPing m_startPing;
};

} // namespace kelvra
