// The probe child: read and check one request, set the engine up inside the private
// working directory, measure, exit with the protocol's code.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"

#include "ApplicationLibrary/probing/FrameWriter.h"
#include "ApplicationLibrary/probing/KelvraAuthenticatedMeasurement.h"
#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "Library/engine/ZovavuSetup.h"
#include "Library/network/PhysicalInterfaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <net/if.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace kelvra::KelvraEncryptedProfileProbe {
namespace {

[[noreturn]] void finish(ExitCode code) { ::_exit(code); }

[[noreturn]] void exitAtDeadline(int) { ::_exit(exitTempFail); }

// The measurement's deadline: a timer whose signal ends the process with the protocol's code
// for it, wherever the measurement is. Frames already written stay whole (each is one write).
void armDeadline(std::chrono::milliseconds after)
{
    struct sigaction action {};
    action.sa_handler = exitAtDeadline;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGUSR1;
    timer_t timer {};
    itimerspec when {};
    when.it_value.tv_sec = after.count() / 1000;
    when.it_value.tv_nsec = (after.count() % 1000) * 1'000'000;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || ::timer_settime(timer, 0, &when, nullptr) != 0) {
        finish(exitSoftware);
    }
}

// SIGALRM at its default action ends the process wherever it is stuck.
void armAlarm(std::chrono::milliseconds after)
{
    ::signal(SIGALRM, SIG_DFL);
    itimerval timer {};
    timer.it_value.tv_sec = after.count() / 1000;
    timer.it_value.tv_usec = (after.count() % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

QByteArray readRequestBytes()
{
    QByteArray input;
    char piece[inputPieceBytes];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, piece, sizeof(piece));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            finish(exitUsage);
        }
        if (count == 0) {
            return input;
        }
        input.append(piece, count);
        if (input.size() > maximumRequestBytes) {
            finish(exitUsage);
        }
    }
}

bool hasDistinctIDs(const QList<Profile>& profiles)
{
    QSet<QString> ids;
    for (const Profile& profile : profiles) {
        if (ids.contains(profile.id)) {
            return false;
        }
        ids.insert(profile.id);
    }
    return true;
}

bool hasValidSizes(const Profile& profile)
{
    const qsizetype idBytes = profile.id.toUtf8().size();
    return idBytes > 0 && idBytes <= maximumIdBytes && profile.uri.toUtf8().size() <= maximumUriBytes;
}

ZovavuSetupOptions setupOptions(const QString& directory)
{
    ZovavuSetupOptions options;
    options.basePath = QStringLiteral(".");
    options.workingPath = directory + QStringLiteral("/work");
    options.tempPath = directory + QStringLiteral("/temp");
    options.reportPath = directory + QStringLiteral("/report");
    options.debug = false;
    options.oomKillerEnabled = false;
    options.oomKillerDisabled = true;
    options.logMaxLines = 32;
    options.crashReportSource = QStringLiteral("IsolatedProfileProbe");
    return options;
}

QList<KelvraServerProfile> serverProfiles(const QList<Profile>& profiles)
{
    QList<KelvraServerProfile> result;
    for (const Profile& profile : profiles) {
        KelvraServerProfile server;
        server.id = profile.id;
        server.countryName = profile.name;
        server.vlessUri = profile.uri;
        server.countryCode = profile.country;
        result.append(server);
    }
    return result;
}

} // namespace

bool acceptsRequest(const Request& request)
{
    if (request.version != 1 || request.profiles.isEmpty() || request.profiles.size() > maximumProfiles
        || !hasDistinctIDs(request.profiles)) {
        return false;
    }
    for (const Profile& profile : request.profiles) {
        if (!hasValidSizes(profile)) {
            return false;
        }
    }
    return PhysicalInterfaces::isValidName(request.interfaceName)
        && ::if_nametoindex(request.interfaceName.toLatin1().constData()) != 0
        && KelvraProbeDirectory::satisfiesRule(request.directory);
}

void runChild()
{
    // A measurement nobody reads any more ends with the program that asked for it. The
    // kernel tells the child when the thread that started it ends; that thread waits for
    // the child, so it ends first only when the whole program does.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const KelvraProbeChildLimits limits = KelvraProbeChildLimits::fromEnvironment();
    armAlarm(limits.alarm);
    const auto request = decodeRequest(readRequestBytes());
    if (!request || !acceptsRequest(*request)) {
        finish(exitUsage);
    }
    // Nothing the engine creates may be readable by anyone else.
    ::umask(077);
    if (::chdir(QFile::encodeName(request->directory).constData()) != 0) {
        finish(exitSoftware);
    }
    if (ZovavuSetup(setupOptions(request->directory))) {
        finish(exitSoftware);
    }

    // The engine runs a Qt event loop on its own thread, which needs an application object;
    // a core one, so the child never touches a display.
    static int argc = 1;
    static char name[] = "kelvra";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    FrameWriter writer(STDOUT_FILENO);
    KelvraZovavuURLTestService::MeasurementTiming timing;
    timing.passWait = limits.passWait;
    timing.deadline = std::chrono::steady_clock::now() + limits.deadline;
    timing.deadlineMargin = limits.deadlineMargin;
    armDeadline(limits.deadline);
    // Measured on this thread: a measuring thread of its own, waited for here, cost two more
    // hand-offs between threads at every child's start, each a wait for a free CPU on a busy
    // machine.
    KelvraZovavuURLTestService::measureAuthenticatedProfiles(serverProfiles(request->profiles), request->interfaceName, writer, timing);
    KelvraProbeDirectory::removeTree(request->directory);
    finish(exitMeasured);
}

} // namespace kelvra::KelvraEncryptedProfileProbe
