#include "ApplicationLibrary/tools/STUNTestViewModel.h"

#include "Library/core/CancelledError.h"
#include "Library/storage/STUNPreferences.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>

namespace kelvra {

namespace {

// The engine calls this on its thread; every report is re-posted to the main thread, where
// the model (if it still exists) decides whether it belongs to the current run.
class TestHandler : public ZovavuSTUNTestHandler {
public:
    TestHandler(STUNTestViewModel* model, quint64 generation) : m_model(model), m_generation(generation) {}

    void onProgress(const ZovavuSTUNTestProgress& progress) override
    {
        post([progress](STUNTestViewModel* model, quint64 generation) { model->applyProgress(generation, progress); });
    }
    void onResult(const ZovavuSTUNTestResult& result) override
    {
        post([result](STUNTestViewModel* model, quint64 generation) { model->applyResult(generation, result); });
    }
    void onError(const std::optional<QString>& message) override
    {
        post([message](STUNTestViewModel* model, quint64 generation) { model->applyError(generation, message); });
    }

private:
    template <typename Apply>
    void post(Apply apply)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model = m_model, generation = m_generation, apply] {
                if (model) {
                    apply(model.data(), generation);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<STUNTestViewModel> m_model;
    quint64 m_generation;
};

QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> startInService(QString server, QString outboundTag, std::shared_ptr<ZovavuSTUNTestHandler> handler)
{
    const auto client = CommandTarget::standaloneClient();
    co_return co_await client->startSTUNTest(server, outboundTag, handler);
}

} // namespace

STUNTestViewModel::STUNTestViewModel(QObject* parent)
    : BaseViewModel(parent)
    , m_server(ZovavuSTUNDefaultServer())
    , m_serviceStart(&startInService)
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
        SharedPreferences::stunServer.set(m_server);
    }
    ++m_generation;
    releaseRun();
}

void STUNTestViewModel::setSelectedOutbound(const QString& tag)
{
    if (m_selectedOutbound == tag) {
        return;
    }
    m_selectedOutbound = tag;
    Q_EMIT selectedOutboundChanged();
}

void STUNTestViewModel::setServer(const QString& server)
{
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
    m_loadingPreferences = true;
    const QString stored = co_await SharedPreferences::stunServer.getAsync();
    if (!self) {
        co_return;
    }
    if (!stored.isEmpty()) {
        self->setServer(stored);
    }
    self->m_loadingPreferences = false;
}

void STUNTestViewModel::start(bool useEngine)
{
    // A new run stops the one before; its late reports carry the old generation.
    const quint64 generation = ++m_generation;
    releaseRun();
    m_phase = -1;
    m_externalAddr.clear();
    m_latencyMs = 0;
    m_natMapping = 0;
    m_natFiltering = 0;
    m_natTypeSupported = false;
    Q_EMIT resultsChanged();
    setRunning(true);
    if (useEngine) {
        [[maybe_unused]] auto task = startThroughService(generation, m_server, m_selectedOutbound);
        return;
    }
    m_standaloneTest = ZovavuNewSTUNTest();
    m_standaloneTest->start(m_server, std::make_shared<TestHandler>(this, generation));
}

QCoro::Task<void> STUNTestViewModel::startThroughService(quint64 generation, QString server, QString tag)
{
    QPointer<STUNTestViewModel> self(this);
    auto handler = std::make_shared<TestHandler>(this, generation);
    try {
        if (!m_serviceStart) {
            throw std::runtime_error("The service cannot run this test.");
        }
        std::shared_ptr<ZovavuSTUNTestSession> session = co_await m_serviceStart(server, tag, handler);
        if (!self || self->m_generation != generation || !self->m_running) {
            // Cancelled or replaced meanwhile: the late session is closed at once.
            co_return;
        }
        if (!session) {
            throw std::runtime_error("The service started no test.");
        }
        self->m_session = std::move(session);
    } catch (const CancelledError&) {
    } catch (...) {
        if (self && self->m_generation == generation && self->m_running) {
            self->setRunning(false);
            self->setAlert(AlertState(QStringLiteral("STUN test"), std::current_exception()));
        }
    }
}

void STUNTestViewModel::cancel()
{
    ++m_generation;
    releaseRun();
    setRunning(false);
}

void STUNTestViewModel::releaseRun()
{
    m_session.reset();
    if (m_standaloneTest) {
        m_standaloneTest->cancel();
        m_standaloneTest.reset();
    }
}

void STUNTestViewModel::setRunning(bool running)
{
    if (m_running == running) {
        return;
    }
    m_running = running;
    Q_EMIT isRunningChanged();
}

void STUNTestViewModel::applyProgress(quint64 generation, const ZovavuSTUNTestProgress& progress)
{
    if (generation != m_generation || !m_running) {
        return;
    }
    m_phase = progress.phase;
    // An empty address or a zero latency keeps what an earlier report said.
    if (!progress.externalAddr.isEmpty()) {
        m_externalAddr = progress.externalAddr;
    }
    if (progress.latencyMs > 0) {
        m_latencyMs = progress.latencyMs;
    }
    m_natMapping = progress.natMapping;
    m_natFiltering = progress.natFiltering;
    Q_EMIT resultsChanged();
}

void STUNTestViewModel::applyResult(quint64 generation, const ZovavuSTUNTestResult& result)
{
    if (generation != m_generation || !m_running) {
        return;
    }
    m_phase = ZovavuSTUNPhaseDone;
    m_externalAddr = result.externalAddr;
    m_latencyMs = result.latencyMs;
    m_natMapping = result.natMapping;
    m_natFiltering = result.natFiltering;
    m_natTypeSupported = result.natTypeSupported;
    Q_EMIT resultsChanged();
    // The run has ended on its own; dropping the handles stops nothing.
    m_session.reset();
    m_standaloneTest.reset();
    setRunning(false);
}

void STUNTestViewModel::applyError(quint64 generation, const std::optional<QString>& message)
{
    if (generation != m_generation || !m_running) {
        return;
    }
    m_session.reset();
    m_standaloneTest.reset();
    setRunning(false);
    if (message && !message->isEmpty()) {
        setAlert(AlertState::fromErrorMessage(*message));
    }
}

} // namespace kelvra
