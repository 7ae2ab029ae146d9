#pragma once
// The engine an engine window controls: this device's (where a run starts) or a remote
// server's. Each ExtensionEnvironments owns one; the command clients made for its windows
// ask it which engine to reach and follow its changes, so that two environments in one
// process never steer each other's engine. Main thread.

#include "Library/storage/RemoteServer.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kelvra {

class ZovavuStandaloneCommandClient;

class CommandTarget : public QObject {
    Q_OBJECT

public:
    explicit CommandTarget(QObject* parent = nullptr) : QObject(parent) {}

    // The remote server controlled; none for this device.
    const std::optional<RemoteServer>& remoteServer() const { return m_remoteServer; }
    // Controls `server` (none: this device) and says so once, after the value has changed;
    // false when it was controlled already.
    bool setRemoteServer(std::optional<RemoteServer> server);

    // A one-shot client of the engine controlled now. For this device it throws
    // TunnelError(notRunning) while no host's socket exists.
    std::shared_ptr<ZovavuStandaloneCommandClient> standaloneClient() const;
    // A one-shot client of this device's engine, throwing alike.
    static std::shared_ptr<ZovavuStandaloneCommandClient> localClient();
    // A one-shot client of the engine `target` controls; this device's for none.
    static std::shared_ptr<ZovavuStandaloneCommandClient> clientOf(const CommandTarget* target);

Q_SIGNALS:
    void remoteServerChanged();

private:
    std::optional<RemoteServer> m_remoteServer;
};

} // namespace kelvra
