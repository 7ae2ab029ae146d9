/*
 * Runs the built program on a test desktop and follows it from start to exit. The constructor
 * gives it the write end of a pipe, waitForHome() reads the other end until the expected line
 * arrives, and the destructor ends the program and waits for its child processes to go.
 */
#include "tests/scenarios/DesktopProgram.h"

#include "tests/scenarios/ScenarioChecks.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Where the program finds its report's write end.
constexpr int kReportDescriptor = 3;

} // namespace

DesktopProgram::DesktopProgram(const DesktopSession& desktop, const QStringList& arguments, const QProcessEnvironment& environment)
    : m_desktop(desktop)
    , m_service(m_folder.filePath(QStringLiteral("demo-service.json")))
{
    // The desktop's environment is read after the service has pointed this process at it.
    QProcessEnvironment variables = desktop.environment();
    variables.insert(QStringLiteral("KELVRA_SYSTEM_BIN"), kelvraSystemProgram());
    variables.insert(QStringLiteral("KELVRA_FIRST_PAINT_FD"), QString::number(kReportDescriptor));
    // Inserted last, so a caller's variable wins over the desktop's and the two set above.
    variables.insert(environment);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        // Without a pipe the program is never started, so isRunning() and waitForHome() both give
        // false.
        return;
    }
    m_report = report[0];
    const int writeEnd = report[1];
    m_program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, kReportDescriptor); });
    m_program.setProcessEnvironment(variables);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_program, &QProcess::readyRead, [this] { m_output += QString::fromUtf8(m_program.readAll()); });
    m_program.start(buildTreePath(QStringLiteral("app/kelvra")), arguments);
    ::close(writeEnd);
    m_program.waitForStarted(5000);
}

DesktopProgram::~DesktopProgram()
{
    if (m_report >= 0) {
        ::close(m_report);
    }
    if (m_program.state() != QProcess::NotRunning) {
        // A polite request first, so the program can stop its own children; it is killed only
        // after 15 seconds.
        m_program.terminate();
        if (!m_program.waitForFinished(15000)) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }
    // Ending, the program stops the tunnel host and the probe child it started.
    waitUntil([] { return programChildrenOfThisHome().isEmpty(); }, 15s);
}

bool DesktopProgram::waitForHome(std::chrono::milliseconds limit)
{
    return waitUntil([this] {
        pollfd ready { m_report, POLLIN, 0 };
        // The zero timeout keeps this check from blocking when nothing has been written.
        if (m_report >= 0 && ::poll(&ready, 1, 0) > 0) {
            char piece[256];
            const ssize_t count = ::read(m_report, piece, sizeof(piece));
            if (count > 0) {
                // Pieces are collected because the line may arrive split, for example "useful "
                // and then "home\n".
                m_reported.append(piece, count);
            }
        }
        // An early exit also ends the wait, so the text is checked once more to tell it from
        // success.
        return m_reported.contains("useful home\n") || m_program.state() == QProcess::NotRunning;
    }, limit) && m_reported.contains("useful home\n");
}

} // namespace kelvra::test
