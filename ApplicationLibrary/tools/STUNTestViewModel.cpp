/*
 * Holds the STUN server setting and the figures of the current run. A start clears the figures and
 * takes a generation number, then runs the test through the service or with a standalone test
 * object. Both ways report through the same kind of handler, which carries that generation, so
 * applyProgress and applyResult can drop reports of a run that is no longer current. Server edits
 * are written by a timer that restarts with each change.
 */
#include "ApplicationLibrary/tools/STUNTestViewModel.h"

#include "Library/storage/STUNPreferences.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QPointer>


namespace kelvra {

namespace {

using STUNReportPoster = ToolTestReportPoster<STUNTestViewModel, ZovavuSTUNTestHandler>;

// The parameters are taken by value because the coroutine frame must keep them across the await.
// The target stays a raw pointer.
QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> startSTUNInService(
    const CommandTarget* target, QString server, QString outboundTag, std::shared_ptr<ZovavuSTUNTestHandler> handler)
{
    const auto client = CommandTarget::clientOf(target);
    co_return co_await client->startSTUNTest(server, outboundTag, handler);
}

} // namespace

STUNTestViewModel::STUNTestViewModel(const CommandTarget* target, QObject* parent)
    : ToolTestViewModel(target, parent)
    , m_server(ZovavuSTUNDefaultServer())
    , m_serviceStart(std::bind_front(&startSTUNInService, target))
{
    m_saveServer.setSingleShot(true);
    m_saveServer.setInterval(300);
    // A coarse timer may fire a little early, before the typing pause has really passed.
    m_saveServer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveServer, &QTimer::timeout, this, [this] { [[maybe_unused]] auto task = SharedPreferences::stunServer.setAsync(m_server); });
}

STUNTestViewModel::~STUNTestViewModel()
{
    // A pending write is not lost when the page goes within the 300 ms.
    if (m_saveServer.isActive()) {
        // Written synchronously, since the timer that would start the asynchronous write is
        // destroyed with this object.
        SharedPreferences::stunServer.set(m_server);
    }
}

void STUNTestViewModel::setServer(const QString& server)
{
    // An equal value sends no signal, which stops the page and the model from notifying each other
    // in a circle.
    if (m_server != server) {
        m_server = server;
        Q_EMIT serverChanged();
    }
    // Every assignment, also of an equal value, restarts the pause.
    if (!m_loadingPreferences) {
        m_saveServer.start();
    }
}

QCoro::Task<void> STUNTestViewModel::loadPreferences()
{
    QPointer<STUNTestViewModel> self(this);
    // While this is set, setServer does not start the save timer, so a loaded value is not written
    // straight back.
    m_loadingPreferences = true;
    const QString stored = co_await SharedPreferences::stunServer.getAsync();
    if (!self) {
        co_return;
    }
    // With nothing stored, the server set before the load stays, at first the default from the
    // constructor.
    if (!stored.isEmpty()) {
        self->setServer(stored);
    }
    self->m_loadingPreferences = false;
}

void STUNTestViewModel::start(bool useEngine)
{
    const quint64 generation = beginRun([this] {
        m_externalAddr.clear();
        m_latencyMs = 0;
        m_natMapping = 0;
        m_natFiltering = 0;
        m_natTypeSupported = false;
    });
    auto handler = std::make_shared<STUNReportPoster>(this, generation);
    if (useEngine) {
        SessionStart session;
        if (m_serviceStart) {
            // Server and outbound are copied now, so edits made during the run do not affect it.
            session = [start = m_serviceStart, server = m_server, tag = selectedOutbound(), handler] { return start(server, tag, handler); };
        }
        [[maybe_unused]] auto task = runThroughService(generation, std::move(session), QStringLiteral("STUN test"));
        return;
    }
    auto test = ZovavuNewSTUNTest();
    test->start(m_server, handler);
    runStandalone(std::move(test));
}

void STUNTestViewModel::applyProgress(quint64 generation, const ZovavuSTUNTestProgress& progress)
{
    if (!isCurrent(generation)) {
        return;
    }
    setPhase(progress.phase);
    // An empty address or a zero latency keeps what an earlier report said.
    if (!progress.externalAddr.isEmpty()) {
        m_externalAddr = progress.externalAddr;
    }
    // If one report brings an address with latency 0 and the next an empty address with 23, both
    // the address and 23 remain.
    if (progress.latencyMs > 0) {
        m_latencyMs = progress.latencyMs;
    }
    // Unlike the two figures above, the NAT codes are taken as they come, zero included.
    m_natMapping = progress.natMapping;
    m_natFiltering = progress.natFiltering;
    Q_EMIT resultsChanged();
}

void STUNTestViewModel::applyResult(quint64 generation, const ZovavuSTUNTestResult& result)
{
    if (!isCurrent(generation)) {
        return;
    }
    // Phase and figures are set before the signal because the page reads them together to choose
    // between the NAT rows and the unsupported row.
    setPhase(ZovavuSTUNPhaseDone);
    m_externalAddr = result.externalAddr;
    m_latencyMs = result.latencyMs;
    m_natMapping = result.natMapping;
    m_natFiltering = result.natFiltering;
    m_natTypeSupported = result.natTypeSupported;
    Q_EMIT resultsChanged();
    endRun();
}

} // namespace kelvra
