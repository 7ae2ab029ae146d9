#pragma once
// The network-quality test's settings and the figures of its runs (ToolTestViewModel.h:
// where a run goes, its generation and its end).

#include "ApplicationLibrary/tools/ToolTestViewModel.h"
#include "Library/core/AsyncMutex.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace kelvra {

class CommandTarget;

// A run inside kelvra-system; destroying it closes the session (and so stops that run).
using NetworkQualityServiceSession = ZovavuNetworkQualityTestSession;

enum class MaxRuntimeOption { thirty = 30, sixty = 60 };

// "30s", "60s".
QString maxRuntimeLabel(MaxRuntimeOption option);

class NetworkQualityViewModel : public ToolTestViewModel {
    Q_OBJECT
    Q_PROPERTY(QString configURL READ configURL WRITE setConfigURL NOTIFY settingsChanged)
    Q_PROPERTY(bool serial READ serial WRITE setSerial NOTIFY settingsChanged)
    Q_PROPERTY(bool http3 READ http3 WRITE setHttp3 NOTIFY settingsChanged)

public:
    // Answers whether the network is metered (or cellular).
    using MeteredCheck = std::function<QCoro::Task<bool>()>;
    // Starts a run inside kelvra-system with the handler; returns the session, whose end
    // (destruction) closes it, or throws. By default the host's standalone command client.
    using ServiceStart = std::function<QCoro::Task<std::shared_ptr<NetworkQualityServiceSession>>(
        QString configURL, QString outboundTag, bool serial, qint32 maxRuntimeSeconds, bool http3,
        std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)>;

    // The tests through the service run on the engine `target` controls; this device's for none.
    explicit NetworkQualityViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);
    ~NetworkQualityViewModel() override;

    // The figures shown; phase and accuracies as the engine reports them.
    const ZovavuNetworkQualityResult& results() const { return m_results; }

    QString configURL() const { return m_configURL; }
    bool serial() const { return m_serial; }
    bool http3() const { return m_http3; }
    MaxRuntimeOption maxRuntime() const { return m_maxRuntime; }
    // A user's change: shown at once and stored (the URL 300 ms after the last change).
    void setConfigURL(const QString& url);
    void setSerial(bool serial);
    void setHttp3(bool http3);
    void setMaxRuntime(MaxRuntimeOption option);

    // Reads the four settings; writes nothing.
    QCoro::Task<void> loadPreferences();
    // The metered check first (the "Metered Connection" alert when it says so), then a run.
    QCoro::Task<void> startTest(bool throughService);
    // A run without the check.
    void beginTest(bool throughService);
    QCoro::Task<bool> checkMeteredNetwork();

    void setMeteredCheck(MeteredCheck check) { m_meteredCheck = std::move(check); }
    void setServiceStart(ServiceStart start) { m_serviceStart = std::move(start); }
    // The system's answer: QNetworkInformation's metered flag or a cellular medium, within
    // one second; no backend or no answer counts as not metered.
    static QCoro::Task<bool> systemMeteredCheck();

    // From the engine's reports (on this thread), for the run of `generation`.
    void applyProgress(quint64 generation, const ZovavuNetworkQualityProgress& progress);
    void applyResult(quint64 generation, const ZovavuNetworkQualityResult& result);

Q_SIGNALS:
    void settingsChanged();

private:
    enum class Setting { configURL, serial, http3, maxRuntime };

    QCoro::Task<void> writeSetting(Setting setting);

    ZovavuNetworkQualityResult m_results;
    QString m_configURL;
    bool m_serial = false;
    bool m_http3 = false;
    MaxRuntimeOption m_maxRuntime = MaxRuntimeOption::thirty;

    bool m_loadingPreferences = false;
    QTimer m_saveConfigURL;
    AsyncMutex m_writes;
    MeteredCheck m_meteredCheck;
    ServiceStart m_serviceStart;
};

} // namespace kelvra
