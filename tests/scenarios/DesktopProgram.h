#pragma once
// The real kelvra on a DesktopSession, as its users run it, against a demo service of the
// test's own on loopback, with the tunnel host of this build: what it prints is kept for a
// failure message, its first-paint report (KELVRA_FIRST_PAINT_FD) tells when its home takes
// input, and it ends with the test together with what it started (the tunnel host, the
// probe child).

#include "tests/demo/DemoServiceProcess.h"
#include "tests/scenarios/DesktopSession.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

namespace kelvra::test {

class DesktopProgram {
public:
    // `arguments`: the command line without the program's name; `environment`: variables
    // set for the program besides the desktop's.
    DesktopProgram(const DesktopSession& desktop, const QStringList& arguments, const QProcessEnvironment& environment = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool isRunning() const { return m_service.isRunning() && m_program.state() == QProcess::Running; }
    qint64 pid() const { return m_program.processId(); }
    // What the program printed so far, as text for a failure message.
    std::string output() const { return m_output.toStdString(); }
    DemoServiceProcess& service() { return m_service; }

    // Waits until the home is drawn and the program takes input; false after `limit`.
    bool waitForHome(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The program's windows now, as the window manager sees them.
    QList<DesktopWindow> windows() const { return m_desktop.windows(pid()); }

private:
    const DesktopSession& m_desktop;
    QTemporaryDir m_folder;
    DemoServiceProcess m_service;
    QProcess m_program;
    QString m_output;
    int m_report = -1;
    QByteArray m_reported;
};

} // namespace kelvra::test
