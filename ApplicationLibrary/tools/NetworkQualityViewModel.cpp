/*
 * Holds the settings of the network quality test, stores them, and carries a run from the metered
 * check to its last figures. Each setter updates its member, announces it and then writes through
 * writeSetting(), the URL only after a pause in typing. startTest() asks about metered networks
 * and leads to beginTest(), which runs the test in the service or in this process. Either way the
 * reports carry the generation given out by beginRun(), and applyProgress() and applyResult() drop
 * those of an earlier run.
 */
#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/storage/NetworkQualityPreferences.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QNetworkInformation>
#include <QPointer>


namespace kelvra {

QString maxRuntimeLabel(MaxRuntimeOption option) { return QString::number(int(option)) + QLatin1Char('s'); }

namespace {

using QualityReportPoster = ToolTestReportPoster<NetworkQualityViewModel, ZovavuNetworkQualityTestHandler>;

// The arguments are taken by value, so they live in the coroutine's frame while the start is
// awaited. The client is held there as well, until the session is returned or the start throws.
QCoro::Task<std::shared_ptr<NetworkQualityServiceSession>> startQualityInService(const CommandTarget* target, QString configURL,
    QString outboundTag, bool serial, qint32 maxRuntimeSeconds, bool http3, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
{
    const auto client = CommandTarget::clientOf(target);
    co_return co_await client->startNetworkQualityTest(configURL, outboundTag, serial, maxRuntimeSeconds, http3, handler);
}

} // namespace

// The URL starts as the engine's default and stays so when nothing is stored. The metered check
// and the service start are replaceable functions; binding the target here leaves the latter with
// just the arguments of a run.
NetworkQualityViewModel::NetworkQualityViewModel(const CommandTarget* target, QObject* parent)
    : ToolTestViewModel(target, parent)
    , m_configURL(ZovavuNetworkQualityDefaultConfigURL())
    , m_meteredCheck(&NetworkQualityViewModel::systemMeteredCheck)
    , m_serviceStart(std::bind_front(&startQualityInService, target))
{
    m_saveConfigURL.setSingleShot(true);
    // Each start() of a running timer begins the wait anew: edits at 0 ms and 200 ms give one
    // write, at 500 ms.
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
        // Written with set() rather than through writeSetting(), whose coroutine works on this
        // object and would have to outlive it.
        SharedPreferences::nqConfigURL.set(m_configURL);
    }
}

void NetworkQualityViewModel::setConfigURL(const QString& url)
{
    // An unchanged value ends here, so the signal and the control it updates cannot keep
    // triggering each other.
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
    // loadPreferences() uses these same setters; the flag keeps a value just read from being
    // written again.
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
    // The object may be destroyed while the coroutine is suspended; the QPointer then turns null.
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
        // Stored as the plain number of seconds, 30 or 60, which loadPreferences() compares with.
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
    // One check after the four reads is enough, as none of them touches a member.
    if (!self) {
        co_return;
    }
    // Assigned in one go, so no change made while reading is taken for a stored value and
    // nothing read is written back.
    self->m_loadingPreferences = true;
    // An empty stored URL leaves the current one, at first the engine's default, in place.
    if (!url.isEmpty()) {
        self->setConfigURL(url);
    }
    self->setSerial(serial);
    self->setHttp3(http3);
    // Only a stored 60 selects sixty; anything else, such as 0 or 45, becomes thirty.
    self->setMaxRuntime(runtime == 60 ? MaxRuntimeOption::sixty : MaxRuntimeOption::thirty);
    self->m_loadingPreferences = false;
}

QCoro::Task<bool> NetworkQualityViewModel::systemMeteredCheck()
{
    // QNetworkInformation answers from its backend's cached state, so this never waits;
    // loading a backend is bounded by the backend itself (a D-Bus call with its time-out).
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered | QNetworkInformation::Feature::TransportMedium)) {
        // Without a backend the network counts as not metered, so the test starts without the
        // alert.
        co_return false;
    }
    auto* info = QNetworkInformation::instance();
    if (!info) {
        co_return false;
    }
    // A cellular medium counts even when the system does not flag the connection as metered.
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
    // Cancel has no action, so the test simply does not start.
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
    // The run begins before the URL is checked because applyError() needs a generation to report
    // for. The function passed in clears the figures of the previous run.
    const quint64 generation = beginRun([this] { m_results = {}; });
    const QString url = m_configURL;
    const qint32 seconds = qint32(m_maxRuntime);
    if (url.trimmed().isEmpty()) {
        applyError(generation, KelvraBundleWords::standard(QStringLiteral("No test server is set. Enter the URL of a network quality configuration.")));
        return;
    }
    // The handler carries the generation, which is how a late report of a replaced run is
    // recognised.
    auto handler = std::make_shared<QualityReportPoster>(this, generation);
    if (throughService) {
        SessionStart session;
        if (m_serviceStart) {
            // Everything is captured by value: a setting changed after this point affects the next
            // run, not this one. The outbound tag is used on this path only; the standalone test
            // below takes none.
            session = [start = m_serviceStart, url, tag = selectedOutbound(), serial = m_serial, seconds, http3 = m_http3, handler] {
                return start(url, tag, serial, seconds, http3, handler);
            };
        }
        [[maybe_unused]] auto task = runThroughService(generation, std::move(session), QStringLiteral("network quality test"));
        return;
    }
    auto test = ZovavuNewNetworkQualityTest();
    test->start(url, m_serial, seconds, m_http3, handler);
    runStandalone(std::move(test));
}

void NetworkQualityViewModel::applyProgress(quint64 generation, const ZovavuNetworkQualityProgress& progress)
{
    if (!isCurrent(generation)) {
        return;
    }
    // The phase is set before resultsChanged because the page reads phase and figures together
    // when that signal arrives.
    setPhase(progress.phase);
    m_results = progress;
    Q_EMIT resultsChanged();
}

void NetworkQualityViewModel::applyResult(quint64 generation, const ZovavuNetworkQualityResult& result)
{
    if (!isCurrent(generation)) {
        return;
    }
    setPhase(ZovavuNetworkQualityPhaseDone);
    m_results = result;
    Q_EMIT resultsChanged();
    // The run ends last, when the done phase and the final figures are already in place for
    // whoever reacts to its end.
    endRun();
}

} // namespace kelvra
