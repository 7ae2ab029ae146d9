#pragma once
// kelvra-demo-tailnet started for a test, in the test's home, as scripts/run starts it: the
// tailscaled stand-in, a throwaway sshd on 127.0.0.1, the demo's agent and the engine profile
// "Demo Tailnet"; what its ready file said (socket, ssh_port, agent, profile).

#include <QHash>
#include <QProcess>
#include <QString>

namespace kelvra::test {

class DemoTailnetProcess {
public:
    DemoTailnetProcess();
    ~DemoTailnetProcess();
    DemoTailnetProcess(const DemoTailnetProcess&) = delete;
    DemoTailnetProcess& operator=(const DemoTailnetProcess&) = delete;

    bool isRunning() const { return m_values.contains(QStringLiteral("socket")); }
    QString value(const QString& key) const { return m_values.value(key); }
    // Points this process, and the programs it starts, at the tailnet as scripts/run does.
    void useForThisProcess() const;

private:
    QProcess m_process;
    QHash<QString, QString> m_values;
};

} // namespace kelvra::test
