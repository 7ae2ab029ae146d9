#pragma once
// The connection of a command client to the engine's streams, in kelvra-system on this device
// or in a remote engine: it subscribes with the client's request and tries again a few times
// when no host answers (not at all when a remote engine refuses its secret or certificate),
// then stays closed and keeps why. Main thread.

#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/TunnelError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

namespace kelvra {

class TunnelSocket;

class CommandStreamLink : public QObject {
    Q_OBJECT

public:
    // Why the link gave up connecting: the failure's kind and its description.
    struct Failure {
        TunnelError::Code code = TunnelError::notRunning;
        QString description;
        bool operator==(const Failure&) const = default;
    };

    explicit CommandStreamLink(QObject* parent = nullptr);
    ~CommandStreamLink() override;

    // Connects to `target` (none: this device's engine) and subscribes with `request`;
    // harmless while connected or connecting. Clears the failure.
    void open(std::optional<RemoteServer> target, QJsonObject request);
    // Ends the connection, or the attempt to make one.
    void close();
    void clearFailure() { setFailure(std::nullopt); }

    bool isConnected() const { return m_connected; }
    bool isConnecting() const { return m_connecting; }
    const std::optional<Failure>& failure() const { return m_failure; }

Q_SIGNALS:
    void eventReceived(const QString& name, const QJsonObject& data);
    // The host closed the connection (announced before isConnected turns false).
    void lost();
    void connectedChanged();
    void connectingChanged();
    void failureChanged();

private:
    QCoro::Task<void> run(quint64 attempt, std::optional<RemoteServer> target, QJsonObject request);
    void setConnected(bool connected);
    void setConnecting(bool connecting);
    void setFailure(std::optional<Failure> failure);

    std::unique_ptr<TunnelSocket> m_socket;
    quint64 m_attempt = 0;
    bool m_connecting = false;
    bool m_connected = false;
    std::optional<Failure> m_failure;
};

} // namespace kelvra
