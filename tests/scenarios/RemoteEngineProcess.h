#pragma once
// The demo's second engine, as on another machine: kelvra-demo-remote-engine in a home of its
// own with a demo profile running, remote control over TLS on 127.0.0.1 with a certificate of
// a throwaway CA, and its secret in the test session's keyring. This process trusts the CA.
// It is asked for `port` (by default one that is free); it runs once it has announced the
// URL a controller reaches it at.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kelvra::test {

class RemoteEngineProcess {
public:
    explicit RemoteEngineProcess(const QByteArray& secret, quint16 port = 0);
    ~RemoteEngineProcess();
    RemoteEngineProcess(const RemoteEngineProcess&) = delete;
    RemoteEngineProcess& operator=(const RemoteEngineProcess&) = delete;

    bool isRunning() const { return m_running; }
    // What the user types into the server editor: the URL the engine announced.
    QString url() const { return m_url; }
    QString output() const { return m_output; }
    // The process ended (with this status) before it announced a URL.
    std::optional<int> exitCode() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_running = false;
    QString m_url;
    QString m_output;
};

} // namespace kelvra::test
