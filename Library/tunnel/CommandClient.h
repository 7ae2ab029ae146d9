#pragma once
// A client of the running engine's streams (status, groups, log, clash modes, connections,
// outbounds) in kelvra-system, publishing what it receives. Each subscriber makes its own
// client with its own log line limit. connect() is harmless when already connected and
// gives up after a few attempts when no host answers (at once when a remote engine refuses
// its secret or certificate); the client then stays disconnected and publishes why.
// A client made with a target follows the engine that target names (the engine window's
// CommandTarget) and stays disconnected once the target is gone; one without a target
// always reaches this device's engine.
// Its parts: the connection (CommandStreamLink.h) and what the streams reported
// (CommandStreamReports.h).

#include "Library/engine/ConnectionSort.h"
#include "Library/engine/ConnectionStateFilter.h"
#include "Library/tunnel/CommandStreamLink.h"
#include "Library/tunnel/CommandStreamReports.h"
#include "Library/tunnel/CommandTarget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelvra {

class CommandClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(std::optional<kelvra::ZovavuStatusMessage> status READ status NOTIFY statusChanged)
    Q_PROPERTY(QList<double> uplinkHistory READ uplinkHistory NOTIFY statusChanged)
    Q_PROPERTY(QList<double> downlinkHistory READ downlinkHistory NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QList<kelvra::ZovavuOutboundGroup>> groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(QList<kelvra::ZovavuOutboundGroupItem> outbounds READ outbounds NOTIFY outboundsChanged)
    Q_PROPERTY(kelvra::LogBuffer logList READ logList NOTIFY logListChanged)
    Q_PROPERTY(int defaultLogLevel READ defaultLogLevel NOTIFY defaultLogLevelChanged)
    Q_PROPERTY(bool initialLogsReceived READ initialLogsReceived NOTIFY initialLogsReceivedChanged)
    Q_PROPERTY(QStringList clashModeList READ clashModeList NOTIFY clashModeChanged)
    Q_PROPERTY(QString currentClashMode READ currentClashMode NOTIFY clashModeChanged)
    Q_PROPERTY(std::optional<QList<kelvra::ZovavuConnection>> connections READ connections NOTIFY connectionsChanged)

public:
    enum class ConnectionType { status, groups, log, clashMode, connections, outbounds };

    static constexpr int kHistoryLength = CommandStreamReports::kHistoryLength;

    // Why the client gave up connecting: the failure's kind and its description.
    using Failure = CommandStreamLink::Failure;

    explicit CommandClient(
        QList<ConnectionType> types, int logMaxLines = 300, const CommandTarget* target = nullptr, QObject* parent = nullptr);
    ~CommandClient() override;

    void connect();
    void disconnect();
    // The remote engine the streams come from; none for this device's.
    std::optional<RemoteServer> remoteServer() const;
    // A one-shot client of the same engine (CommandTarget::standaloneClient()).
    std::shared_ptr<ZovavuStandaloneCommandClient> standaloneClient() const;
    // Re-subscribes, so that a changed filter or sort takes effect.
    void refresh();
    void setConnectionStateFilter(ConnectionStateFilter filter) { m_stateFilter = filter; }
    void setConnectionSort(ConnectionSort sort) { m_sort = sort; }
    // Empties this client's own log buffer (not the engine's).
    void clearLogs();

    bool isConnected() const { return m_link.isConnected(); }
    bool isConnecting() const { return m_link.isConnecting(); }
    // Set when the last connect gave up; cleared by the next connect and a new engine.
    const std::optional<Failure>& failure() const { return m_link.failure(); }
    bool localOnly() const { return !m_followsTarget; }
    std::optional<ZovavuStatusMessage> status() const { return m_reports.status(); }
    QList<double> uplinkHistory() const { return m_reports.uplinkHistory(); }
    QList<double> downlinkHistory() const { return m_reports.downlinkHistory(); }
    std::optional<QList<ZovavuOutboundGroup>> groups() const { return m_reports.groups(); }
    QList<ZovavuOutboundGroupItem> outbounds() const { return m_reports.outbounds(); }
    LogBuffer logList() const { return m_reports.logs(); }
    int defaultLogLevel() const { return m_reports.defaultLogLevel(); }
    bool initialLogsReceived() const { return m_reports.initialLogsReceived(); }
    QStringList clashModeList() const { return m_reports.clashModes(); }
    QString currentClashMode() const { return m_reports.clashMode(); }
    std::optional<QList<ZovavuConnection>> connections() const { return m_reports.connections(); }

Q_SIGNALS:
    void isConnectedChanged();
    void isConnectingChanged();
    void failureChanged();
    void statusChanged();
    void groupsChanged();
    void outboundsChanged();
    void logListChanged();
    void defaultLogLevelChanged();
    void initialLogsReceivedChanged();
    void clashModeChanged();
    void connectionsChanged();

private:
    // The subscription asked of the engine.
    QJsonObject request() const;
    void handleEvent(const QString& name, const QJsonObject& data);
    void announce(CommandStreamReports::Change change);
    // The target names another engine: a connected client drops what it knew and connects
    // to the new engine.
    void targetChanged();

    QList<ConnectionType> m_types;
    int m_logMaxLines;
    bool m_followsTarget;
    QPointer<const CommandTarget> m_target;
    ConnectionStateFilter m_stateFilter = ConnectionStateFilter::active;
    ConnectionSort m_sort = ConnectionSort::byDate;
    CommandStreamLink m_link;
    CommandStreamReports m_reports;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::LogBuffer)
