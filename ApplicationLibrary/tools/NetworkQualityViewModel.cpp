#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/NetworkQualityPreferences.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

#include <stdexcept>

namespace kelvra {

QString maxRuntimeLabel(MaxRuntimeOption option) { return QString::number(int(option)) + QLatin1Char('s'); }

namespace {

// The engine calls this on its thread; every report is re-posted to the main thread, where
// the model (if it still exists) decides whether it belongs to the current run.
class TestHandler : public ZovavuNetworkQualityTestHandler {
public:
    TestHandler(NetworkQualityViewModel* model, quint64 generation) : m_model(model), m_generation(generation) {}

    void onProgress(const ZovavuNetworkQualityProgress& progress) override
    {
        post([progress](NetworkQualityViewModel* model, quint64 generation) { model->applyProgress(generation, progress); });
    }
    void onResult(const ZovavuNetworkQualityResult& result) override
    {
        post([result](NetworkQualityViewModel* model, quint64 generation) { model->applyResult(generation, result); });
    }
    void onError(const std::optional<QString>& message) override
    {
        post([message](NetworkQualityViewModel* model, quint64 generation) { model->applyError(generation, message); });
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

    QPointer<NetworkQualityViewModel> m_model;
    quint64 m_generation;
};

QCoro::Task<std::shared_ptr<NetworkQualityServiceSession>> startInService(QString configURL, QString outboundTag, bool serial,
    qint32 maxRuntimeSeconds, bool http3, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
{
    const auto client = CommandTarget::standaloneClient();
    co_return co_await client->startNetworkQualityTest(configURL, outboundTag, serial, maxRuntimeSeconds, http3, handler);
}

} // namespace

NetworkQualityViewModel::NetworkQualityViewModel(QObject* parent)
    : BaseViewModel(parent)
    , m_configURL(ZovavuNetworkQualityDefaultConfigURL())
    , m_meteredCheck(&NetworkQualityViewModel::systemMeteredCheck)
    , m_serviceStart(&startInService)
{
    m_saveConfigURL.setSingleShot(true);
    m_saveConfigURL.setInterval(300);
    // A coarse timer may fire a little early, before the typing pause has really passed.
    m_saveConfigURL.setTimerType(Qt::PreciseTimer);
    connect(&m_saveConfigURL, &QTimer::timeout, this, [this] {
        [[maybe_unused]] auto task = writeSetting(Setting::configURL);
    });
}

NetworkQualityViewModel::~NetworkQualityViewModel()
{
    // A pending URL write is not lost when the page goes within the 300 ms.
    if (m_saveConfigURL.isActive()) {
        SharedPreferences::nqConfigURL.set(m_configURL);
    }
    ++m_generation;
    releaseRun();
}

void NetworkQualityViewModel::setSelectedOutbound(const QString& tag)
{
    if (m_selectedOutbound == tag) {
        return;
    }
    m_selectedOutbound = tag;
    Q_EMIT selectedOutboundChanged();
}

void NetworkQualityViewModel::setConfigURL(const QString& url)
{
    if (m_configURL == url) {
        return;
    }
    m_configURL = url;
    Q_EMIT settingsChanged();
    if (!m_loadingPreferences) {
        m_saveConfigURL.start();
    }
}

void NetworkQualityViewModel::setSerial(bool serial)
{
    if (m_serial == serial) {
        return;
    }
    m_serial = serial;
    Q_EMIT settingsChanged();
    if (!m_loadingPreferences) {
        [[maybe_unused]] auto task = writeSetting(Setting::serial);
    }
}

void NetworkQualityViewModel::setHttp3(bool http3)
{
    if (m_http3 == http3) {
        return;
    }
    m_http3 = http3;
    Q_EMIT settingsChanged();
    if (!m_loadingPreferences) {
        [[maybe_unused]] auto task = writeSetting(Setting::http3);
    }
}

void NetworkQualityViewModel::setMaxRuntime(MaxRuntimeOption option)
{
    if (m_maxRuntime == option) {
        return;
    }
    m_maxRuntime = option;
    Q_EMIT settingsChanged();
    if (!m_loadingPreferences) {
        [[maybe_unused]] auto task = writeSetting(Setting::maxRuntime);
    }
}

QCoro::Task<void> NetworkQualityViewModel::writeSetting(Setting setting)
{
    QPointer<NetworkQualityViewModel> self(this);
    // In order, each writing the value shown when its turn comes: two quick toggles never
    // end stored opposite to what the page shows.
    AsyncMutex::Guard guard = co_await m_writes.lock();
    if (!self) {
        co_return;
    }
    switch (setting) {
    case Setting::configURL:
        co_await SharedPreferences::nqConfigURL.setAsync(self->m_configURL);
        break;
    case Setting::serial:
        co_await SharedPreferences::nqSerial.setAsync(self->m_serial);
        break;
    case Setting::http3:
        co_await SharedPreferences::nqHttp3.setAsync(self->m_http3);
        break;
    case Setting::maxRuntime:
        co_await SharedPreferences::nqMaxRuntime.setAsync(qint64(self->m_maxRuntime));
        break;
    }
}

QCoro::Task<void> NetworkQualityViewModel::loadPreferences()
{
    QPointer<NetworkQualityViewModel> self(this);
    const QString url = co_await SharedPreferences::nqConfigURL.getAsync();
    const bool serial = co_await SharedPreferences::nqSerial.getAsync();
    const bool http3 = co_await SharedPreferences::nqHttp3.getAsync();
    const qint64 runtime = co_await SharedPreferences::nqMaxRuntime.getAsync();
    if (!self) {
        co_return;
    }
    // Assigned in one go, so no change made while reading is taken for a stored value and
    // nothing read is written back.
    self->m_loadingPreferences = true;
    if (!url.isEmpty()) {
        self->setConfigURL(url);
    }
    self->setSerial(serial);
    self->setHttp3(http3);
    self->setMaxRuntime(runtime == 60 ? MaxRuntimeOption::sixty : MaxRuntimeOption::thirty);
    self->m_loadingPreferences = false;
}

QCoro::Task<bool> NetworkQualityViewModel::systemMeteredCheck()
{
    // QNetworkInformation answers from its backend's cached state, so this never waits;
    // loading a backend is bounded by the backend itself (a D-Bus call with its time-out).
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered | QNetworkInformation::Feature::TransportMedium)) {
        co_return false;
    }
    auto* info = QNetworkInformation::instance();
    if (!info) {
        co_return false;
    }
    co_return info->isMetered() || info->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
}

QCoro::Task<bool> NetworkQualityViewModel::checkMeteredNetwork()
{
    if (!m_meteredCheck) {
        co_return false;
    }
    co_return co_await m_meteredCheck();
}

QCoro::Task<void> NetworkQualityViewModel::startTest(bool throughService)
{
    QPointer<NetworkQualityViewModel> self(this);
    const bool metered = co_await checkMeteredNetwork();
    if (!self) {
        co_return;
    }
    if (!metered) {
        self->beginTest(throughService);
        co_return;
    }
    AlertState::ButtonState cancel { KelvraBundleWords::standard(QStringLiteral("Cancel")), AlertState::ButtonState::Role::cancel, {} };
    AlertState::ButtonState proceed { KelvraBundleWords::standard(QStringLiteral("Continue")), AlertState::ButtonState::Role::destructive,
                                      [self, throughService] {
                                          if (self) {
                                              self->beginTest(throughService);
                                          }
                                      } };
    self->setAlert(AlertState(KelvraBundleWords::standard(QStringLiteral("Metered Connection")),
                              KelvraBundleWords::standard(QStringLiteral("You're on a metered connection. This test will use a significant amount of data.")),
                              cancel, proceed));
}

void NetworkQualityViewModel::beginTest(bool throughService)
{
    // A new run stops the one before; its late reports carry the old generation.
    const quint64 generation = ++m_generation;
    releaseRun();
    m_phase = -1;
    m_results = {};
    Q_EMIT resultsChanged();
    setRunning(true);

    const QString url = m_configURL;
    const qint32 seconds = qint32(m_maxRuntime);
    if (url.trimmed().isEmpty()) {
        applyError(generation, KelvraBundleWords::standard(QStringLiteral("No test server is set. Enter the URL of a network quality configuration.")));
        return;
    }
    if (throughService) {
        [[maybe_unused]] auto task = startThroughService(generation, url, m_selectedOutbound, m_serial, seconds, m_http3);
        return;
    }
    m_standaloneTest = ZovavuNewNetworkQualityTest();
    m_standaloneTest->start(url, m_serial, seconds, m_http3, std::make_shared<TestHandler>(this, generation));
}

QCoro::Task<void> NetworkQualityViewModel::startThroughService(quint64 generation, QString url, QString tag, bool serial, qint32 seconds, bool http3)
{
    QPointer<NetworkQualityViewModel> self(this);
    auto handler = std::make_shared<TestHandler>(this, generation);
    try {
        if (!m_serviceStart) {
            throw std::runtime_error("The service cannot run this test.");
        }
        std::shared_ptr<NetworkQualityServiceSession> session = co_await m_serviceStart(url, tag, serial, seconds, http3, handler);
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
            self->setAlert(AlertState(QStringLiteral("network quality test"), std::current_exception()));
        }
    }
}

void NetworkQualityViewModel::cancelTest()
{
    ++m_generation;
    releaseRun();
    setRunning(false);
}

void NetworkQualityViewModel::releaseRun()
{
    // Both end their run: the session closes, the local test aborts its transfers.
    m_session.reset();
    if (m_standaloneTest) {
        m_standaloneTest->cancel();
        m_standaloneTest.reset();
    }
}

void NetworkQualityViewModel::setRunning(bool running)
{
    if (m_running == running) {
        return;
    }
    m_running = running;
    Q_EMIT isRunningChanged();
}

void NetworkQualityViewModel::applyProgress(quint64 generation, const ZovavuNetworkQualityProgress& progress)
{
    if (generation != m_generation || !m_running) {
        return;
    }
    m_phase = progress.phase;
    m_results = progress;
    Q_EMIT resultsChanged();
}

void NetworkQualityViewModel::applyResult(quint64 generation, const ZovavuNetworkQualityResult& result)
{
    if (generation != m_generation || !m_running) {
        return;
    }
    m_phase = ZovavuNetworkQualityPhaseDone;
    m_results = result;
    Q_EMIT resultsChanged();
    // The run has ended on its own; dropping the handles stops nothing.
    m_session.reset();
    m_standaloneTest.reset();
    setRunning(false);
}

void NetworkQualityViewModel::applyError(quint64 generation, const std::optional<QString>& message)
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
