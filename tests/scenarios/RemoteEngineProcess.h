#pragma once
// The demo's second engine, as on another machine: kelvra-demo-remote-engine in a home of its
// own with a demo profile running, remote control over TLS on 127.0.0.1 with a certificate of
// a throwaway CA, and its secret in the test session's keyring. This process trusts the CA.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

class RemoteEngineProcess {
public:
    explicit RemoteEngineProcess(const QByteArray& secret);
    ~RemoteEngineProcess();
    RemoteEngineProcess(const RemoteEngineProcess&) = delete;
    RemoteEngineProcess& operator=(const RemoteEngineProcess&) = delete;

    bool isRunning() const { return m_running; }
    // What the user types into the server editor.
    QString url() const;
    QString output() const { return m_output; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_output;
};

} // namespace kelvra::test
