#pragma once
// One started probe child as the parent holds it: its pipes and a pidfd. The child gets
// the request pipe as standard input, the frame pipe as standard output and the null
// device as standard error, inherits no other descriptor, and starts with every signal at
// its default action and none blocked. Signals go through the pidfd, so a signal can never
// reach another process that reuses the child's id after it was reaped.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <sys/types.h>

namespace kelvra {

class KelvraProbeChildProcess {
public:
    // Starts `executable` with the single `argument`. Null when it cannot be started.
    static std::unique_ptr<KelvraProbeChildProcess> start(const QString& executable, const QByteArray& argument);

    ~KelvraProbeChildProcess();
    KelvraProbeChildProcess(const KelvraProbeChildProcess&) = delete;
    KelvraProbeChildProcess& operator=(const KelvraProbeChildProcess&) = delete;

    // The parent's end of the child's standard input (non-blocking) and output; -1 once closed.
    int input() const { return m_input; }
    int output() const { return m_output; }
    void closeInput();
    void closeOutput();

    // Readable once the child has exited.
    int exitDescriptor() const { return m_pidfd; }
    bool signal(int number) const;
    // Collects the exited child; call once exitDescriptor() is readable.
    void reap();

    pid_t pid() const { return m_pid; }

private:
    KelvraProbeChildProcess() = default;

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_input = -1;
    int m_output = -1;
    std::atomic<bool> m_reaped = false;
};

} // namespace kelvra
