#pragma once
// The STUN test's server setting and the state of its runs. A run goes in this process's own
// engine, or inside kelvra-system when the screen says so; the engine's reports come back on
// its thread and are re-posted here. Each run carries a generation: reports of an earlier
// run are dropped, starting a run stops the one before, and a session that arrives after a
// cancel is closed at once.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/tools/OutboundSelectable.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/tunnel/ZovavuTestSession.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace kelvra {

class STUNTestViewModel : public BaseViewModel, public OutboundSelectable {
    Q_OBJECT
    Q_PROPERTY(int phase READ phase NOTIFY resultsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString selectedOutbound READ selectedOutbound WRITE setSelectedOutbound NOTIFY selectedOutboundChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)

public:
    // Starts a run inside kelvra-system with the handler; returns the session, whose end
    // closes it, or throws. By default the host's standalone command client.
    using ServiceStart = std::function<QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>>(
        QString server, QString outboundTag, std::shared_ptr<ZovavuSTUNTestHandler> handler)>;

    explicit STUNTestViewModel(QObject* parent = nullptr);
    ~STUNTestViewModel() override;

    qint32 phase() const { return m_phase; }
    QString externalAddr() const { return m_externalAddr; }
    qint32 latencyMs() const { return m_latencyMs; }
    qint32 natMapping() const { return m_natMapping; }
    qint32 natFiltering() const { return m_natFiltering; }
    bool natTypeSupported() const { return m_natTypeSupported; }

    bool isRunning() const override { return m_running; }
    QString selectedOutbound() const override { return m_selectedOutbound; }
    void setSelectedOutbound(const QString& tag) override;
    void cancelTest() override { cancel(); }
    QObject* selectableObject() override { return this; }
    QMetaObject::Connection onSelectedOutboundChanged(QObject* context, std::function<void()> changed) override
    {
        return connect(this, &STUNTestViewModel::selectedOutboundChanged, context, std::move(changed));
    }

    QString server() const { return m_server; }
    // A user's change: shown at once and stored 300 ms after the last change.
    void setServer(const QString& server);

    // Reads the stored server; writes nothing.
    QCoro::Task<void> loadPreferences();
    void start(bool useEngine);
    void cancel();

    void setServiceStart(ServiceStart start) { m_serviceStart = std::move(start); }

    // From the engine's reports (on this thread), for the run of `generation`.
    void applyProgress(quint64 generation, const ZovavuSTUNTestProgress& progress);
    void applyResult(quint64 generation, const ZovavuSTUNTestResult& result);
    void applyError(quint64 generation, const std::optional<QString>& message);

Q_SIGNALS:
    void resultsChanged();
    void isRunningChanged();
    void selectedOutboundChanged();
    void serverChanged();

private:
    void setRunning(bool running);
    void releaseRun();
    QCoro::Task<void> startThroughService(quint64 generation, QString server, QString tag);

    qint32 m_phase = -1;
    QString m_externalAddr;
    qint32 m_latencyMs = 0;
    qint32 m_natMapping = 0;
    qint32 m_natFiltering = 0;
    bool m_natTypeSupported = false;
    bool m_running = false;
    QString m_selectedOutbound;
    QString m_server;

    bool m_loadingPreferences = false;
    QTimer m_saveServer;
    quint64 m_generation = 0;
    std::shared_ptr<ZovavuSTUNTest> m_standaloneTest;
    std::shared_ptr<ZovavuSTUNTestSession> m_session;
    ServiceStart m_serviceStart;
};

} // namespace kelvra
