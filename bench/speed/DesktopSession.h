#pragma once
// The world the start-up benchmarks start kelvra in, as a user's desktop would: the
// benchmarks' X server (DISPLAY), the D-Bus session with its keyring that scripts/bench runs
// them in, and a demo service on the loopback interface whose regions all answer the latency
// probe (or all but one, which never answers). It makes the homes of a new and of a returning
// user and launches programs with their first-paint report (KELVRA_FIRST_PAINT_FD) read back.
// Programs run in the network namespace the benchmark process started in, whatever another
// benchmark entered since.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

namespace kelvra::bench {

// One started program; ends it, and the programs it started (the tunnel host), when it goes.
class LaunchedProgram {
public:
    LaunchedProgram(const QString& program, const QStringList& arguments, const QStringList& environment);
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // The milliseconds from the start to the report line that is `word` or begins with it
    // ("painted", "useful"), the rest of the line in `rest`; negative when none came within
    // `limit` or the program ended first.
    double waitForReport(const QByteArray& word, std::chrono::milliseconds limit, QByteArray* rest = nullptr);
    // The same for the first line that is `word` followed by exactly `rest`; the lines of
    // `word` before it are passed over.
    double waitForReport(const QByteArray& word, const QByteArray& rest, std::chrono::milliseconds limit);
    // Waits until the program has used no CPU for half a second (at most ten seconds).
    void waitUntilIdle();
    // Waits for the program to end by itself; false after `limit`.
    bool waitForEnd(std::chrono::milliseconds limit);
    // Writes to the program's standard input.
    void write(const QByteArray& text);

private:
    QProcess m_process;
    int m_report = -1;
    std::chrono::steady_clock::time_point m_start;
    QByteArray m_lines;
};

class DesktopSession {
public:
    enum class Regions {
        everyAnswering,
        // One region's server never answers (kelvra-demo-service --silent-region).
        oneSilent,
    };

    // Starts the demo service; none, with the reason in `why`, when something it needs is
    // missing (the programs, the display, the session bus).
    static std::unique_ptr<DesktopSession> start(std::string& why, Regions regions = Regions::everyAnswering);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // An empty home: a user who never used the program.
    QString newUserHome();
    // A home signed in with the service whose catalog and prepared profile an earlier run has
    // left (it ran until its home was complete); with `startedByUser` the user also started
    // the tunnel before, so a launch at login connects. Empty, with the reason in `why`, when
    // the sign-in failed.
    QString returningUserHome(bool startedByUser, std::string& why);
    // The sign-in code the service printed for `email`, waiting for it at most `limit`;
    // empty without one.
    QString codeFor(const QString& email, std::chrono::milliseconds limit);

    // kelvra, or the bare window of the limits, with this home and the demo's hosts.
    std::unique_ptr<LaunchedProgram> launch(const QString& program, const QStringList& arguments, const QString& home) const;

private:
    DesktopSession() = default;
    QStringList environment(const QString& home) const;
    QString makeHome();
    bool signIn(const QString& home, bool startedByUser, std::string& why);
    bool signInOnce(const QString& home, bool startedByUser);

    QProcess m_demo;
    QByteArray m_demoOutput;
    QString m_base;
    std::list<QTemporaryDir> m_homes;
    int m_signIns = 0;
};

// The keyring is the desktop user's, shared by every home: the returning user's session,
// which it keeps, is put aside while a new user's program runs, so that program finds none.
class SessionPutAside {
public:
    SessionPutAside();
    ~SessionPutAside();
    SessionPutAside(const SessionPutAside&) = delete;
    SessionPutAside& operator=(const SessionPutAside&) = delete;

private:
    std::optional<QByteArray> m_token;
};

} // namespace kelvra::bench
