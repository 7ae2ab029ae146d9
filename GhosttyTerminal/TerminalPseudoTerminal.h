#pragma once
// A program (the user's shell) in a pseudo-terminal, for surfaces whose kit runs their own
// process. Output is read on a thread of its own and handed to `onOutput`; `onExit` follows
// the last output once the program closed the terminal. Everything else is called on the
// main thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/types.h>

namespace kelvra {

class TerminalPseudoTerminal {
public:
    struct Launch {
        QStringList arguments; // the program first
        QStringList environment; // "KEY=value" lines
        QString workingDirectory;
        quint16 columns = 80;
        quint16 rows = 24;
    };

    // The user's shell ($SHELL, else /bin/sh) with TERM=xterm-256color added to this
    // process's environment.
    static Launch shellLaunch(const QString& command, const QStringList& extraEnvironment, const QString& workingDirectory);

    ~TerminalPseudoTerminal();

    // Both called on the reader thread.
    std::function<void(QByteArrayView bytes)> onOutput;
    std::function<void(int status)> onExit;

    // Starts the program; false (with nothing running) when it cannot.
    bool start(const Launch& launch);
    // Writes what the terminal can take now; answers how many bytes it took.
    qsizetype write(QByteArrayView bytes);
    void resize(quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels);
    // Hangs up the program, waits for it briefly (then kills it) and joins the reader.
    void stop();
    bool isRunning() const { return m_pid > 0; }
    // The program's process; -1 when none runs.
    pid_t processId() const { return m_pid; }

private:
    void readLoop();

    int m_master = -1;
    int m_wakePipe[2] = { -1, -1 };
    pid_t m_pid = -1;
    std::thread m_reader;
    std::atomic<bool> m_stopping { false };
};

} // namespace kelvra
