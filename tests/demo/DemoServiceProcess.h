#pragma once
// kelvra-demo-service started for a test, with the application's settings pointed at it.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kelvra::test {

class DemoServiceProcess {
public:
    // Starts the service with its state in `statePath` and the command line's `options`
    // ("--silent-region", …) and waits until it answers; every outside host of this process
    // (API, rule sets, store lookup, check pages, the network tests' configuration and STUN
    // server) points at it.
    explicit DemoServiceProcess(const QString& statePath, const QStringList& options = {});
    ~DemoServiceProcess();

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // The code the service printed for `email`, waiting for it at most `timeout`.
    QString codeFor(const QString& email, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_address;
    QString m_output;
};

} // namespace kelvra::test
