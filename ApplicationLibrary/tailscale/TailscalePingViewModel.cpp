/*
 * Turns the replies of a running ping into readable state. start() clears the previous outcome,
 * takes a generation number from the session slot and launches openPing(), which waits for the
 * session and hands it to the slot under that number. Replies and failures return through a
 * handler carrying the same number, and they are dropped unless it is still current and the ping
 * is running. The changed() signal carries no values, so listeners read them again.
 */
#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"

#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/tunnel/CommandTarget.h"

#include <QPointer>

namespace kelvra {
namespace {

// The handler is shared with the ping client and may outlive the model, so it holds a QPointer,
// which turns null when the model is destroyed.
class PingHandler : public ZovavuTailscalePingHandler {
public:
    PingHandler(TailscalePingViewModel* model, quint64 generation) : m_model(model), m_generation(generation) {}

    void onPingResult(const ZovavuTailscalePingResult& result) override
    {
        if (m_model) {
            m_model->applyResult(m_generation, result);
        }
    }
    void onError(const std::optional<QString>&) override
    {
        if (m_model) {
            m_model->applyError(m_generation);
        }
    }

private:
    QPointer<TailscalePingViewModel> m_model;
    quint64 m_generation;
};

QCoro::Task<std::shared_ptr<ZovavuTailscalePingSession>> pingThroughHost(const CommandTarget* target, QString endpointTag, QString peerIP,
    std::shared_ptr<ZovavuTailscalePingHandler> handler)
{
    const auto client = CommandTarget::clientOf(target);
    co_return co_await client->startTailscalePing(endpointTag, peerIP, handler);
}

} // namespace

TailscalePingViewModel::TailscalePingViewModel(const CommandTarget* target, QObject* parent)
    : BaseViewModel(parent), m_startPing(std::bind_front(&pingThroughHost, target))
{
}

TailscalePingViewModel::~TailscalePingViewModel() { m_session.close(); }

void TailscalePingViewModel::start(const QString& endpointTag, const QString& peerIP)
{
    m_history.clear();
    // The latency, route and endpoint keep their old values here; this flag marks them as not
    // belonging to the new run until its first good reply.
    m_hasResult = false;
    m_pingError.clear();
    m_running = true;
    Q_EMIT changed();
    [[maybe_unused]] auto task = openPing(m_session.begin(), endpointTag, peerIP);
}

QCoro::Task<void> TailscalePingViewModel::openPing(quint64 generation, QString endpointTag, QString peerIP)
{
    QPointer<TailscalePingViewModel> self(this);
    // Copied into the coroutine frame, because the model and its m_startPing may be destroyed
    // while the call is suspended.
    const StartPing startPing = m_startPing;
    std::shared_ptr<ZovavuTailscalePingSession> session;
    try {
        session = co_await startPing(endpointTag, peerIP, std::make_shared<PingHandler>(this, generation));
    } catch (...) {
        // A late failure of an older start must not switch off the ping that replaced it.
        if (self && self->m_session.isCurrent(generation) && self->m_running) {
            self->m_running = false;
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self) {
        session->close();
        co_return;
    }
    // Stopped or started again while this one was on its way: the slot closes it.
    self->m_session.adopt(generation, std::move(session), self->m_running);
}

void TailscalePingViewModel::stop()
{
    m_session.close();
    m_running = false;
    Q_EMIT changed();
}

void TailscalePingViewModel::applyResult(quint64 generation, const ZovavuTailscalePingResult& result)
{
    if (!m_session.isCurrent(generation) || !m_running) {
        return;
    }
    // An error inside a reply leaves the ping running and keeps the last good readings and the
    // history.
    if (!result.error.isEmpty()) {
        m_pingError = result.error;
        Q_EMIT changed();
        return;
    }
    m_latencyMs = result.latencyMs;
    m_direct = result.isDirect;
    m_derpRegionCode = result.derpRegionCode;
    m_endpoint = result.endpoint;
    m_pingError.clear();
    m_hasResult = true;
    m_history.append(result.latencyMs);
    // At the limit of 30, the 31st good reply pushes out the oldest.
    while (m_history.size() > maxHistorySize) {
        m_history.removeFirst();
    }
    Q_EMIT changed();
}

void TailscalePingViewModel::applyError(quint64 generation)
{
    if (!m_session.isCurrent(generation) || !m_running) {
        return;
    }
    // Unlike an error inside a reply, this ends the run.
    m_running = false;
    m_session.release();
    Q_EMIT changed();
}

} // namespace kelvra
