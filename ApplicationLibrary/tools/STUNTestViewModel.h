#pragma once
// The STUN test's server setting and the figures of its runs (ToolTestViewModel.h: where a
// run goes, its generation and its end).

#include "ApplicationLibrary/tools/ToolTestViewModel.h"
#include "Library/engine/ZovavuSTUNTest.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace kelvra {

class CommandTarget;

class STUNTestViewModel : public ToolTestViewModel {
    Q_OBJECT
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)

public:
    // Starts a run inside kelvra-system with the handler; returns the session, whose end
    // closes it, or throws. By default the host's standalone command client.
    using ServiceStart = std::function<QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>>(
        QString server, QString outboundTag, std::shared_ptr<ZovavuSTUNTestHandler> handler)>;

    // The tests through the service run on the engine `target` controls; this device's for none.
    explicit STUNTestViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);
    ~STUNTestViewModel() override;

    QString externalAddr() const { return m_externalAddr; }
    qint32 latencyMs() const { return m_latencyMs; }
    qint32 natMapping() const { return m_natMapping; }
    qint32 natFiltering() const { return m_natFiltering; }
    bool natTypeSupported() const { return m_natTypeSupported; }

    QString server() const { return m_server; }
    // A user's change: shown at once and stored 300 ms after the last change.
    void setServer(const QString& server);

    // Reads the stored server; writes nothing.
    QCoro::Task<void> loadPreferences();
    void start(bool useEngine);
    void cancel() { cancelTest(); }

    void setServiceStart(ServiceStart start) { m_serviceStart = std::move(start); }

    // From the engine's reports (on this thread), for the run of `generation`.
    void applyProgress(quint64 generation, const ZovavuSTUNTestProgress& progress);
    void applyResult(quint64 generation, const ZovavuSTUNTestResult& result);

Q_SIGNALS:
    void serverChanged();

private:
    QString m_externalAddr;
    qint32 m_latencyMs = 0;
    qint32 m_natMapping = 0;
    qint32 m_natFiltering = 0;
    bool m_natTypeSupported = false;
    QString m_server;

    bool m_loadingPreferences = false;
    QTimer m_saveServer;
    ServiceStart m_serviceStart;
};

} // namespace kelvra
