/*
 * Turns the three signals into an event-loop callback through one process-wide pipe. install makes
 * the pipe once, replaces the notifier, and sets the handlers last, so that the pipe and its
 * reader exist before the first byte is written. The handler writes a byte; the notifier empties
 * the pipe, then calls back.
 */
#include "Library/core/TerminationSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kelvra::TerminationSignals {
namespace {

int terminationPipe[2] = { -1, -1 };

void writeTerminationByte(int)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

QPointer<QSocketNotifier>& terminationNotifier()
{
    static QPointer<QSocketNotifier> notifier;
    return notifier;
}

} // namespace

bool install(QObject* context, std::function<void()> callback)
{
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        terminationPipe[0] = terminationPipe[1] = -1;
        return false;
    }
    // The QPointer is null once the old context has deleted its child notifier, so this never
    // deletes twice.
    delete terminationNotifier().data();
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, context);
    terminationNotifier() = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, context, [callback = std::move(callback)] {
        char buffer[16];
        while (::read(terminationPipe[0], buffer, sizeof(buffer)) > 0) {
        }
        callback();
    });
    struct sigaction action {};
    action.sa_handler = writeTerminationByte;
    ::sigemptyset(&action.sa_mask);
    // A signal that interrupts a blocking call restarts it rather than failing it.
    action.sa_flags = SA_RESTART;
    for (const int number : { SIGTERM, SIGINT, SIGHUP }) {
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

} // namespace kelvra::TerminationSignals
