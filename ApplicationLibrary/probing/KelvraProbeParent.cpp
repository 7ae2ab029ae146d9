/*
 * Runs one probe child from the parent's side: it creates the directory, encodes the request,
 * starts the process and then drives a single poll loop until the output has ended and the child
 * has exited. The loop feeds the request in, splits the output into lines and passes decoded
 * frames to the shared ChildState. Cancellation and the kill deadline also come from that state,
 * which wakes the loop through a descriptor. Every path after the directory exists collects the
 * results first and then removes the directory.
 */
#include "ApplicationLibrary/probing/KelvraProbeParent.h"

#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace kelvra::KelvraProbeParent {

using namespace KelvraEncryptedProfileProbe;

namespace {

using Clock = std::chrono::steady_clock;

// The disposition belongs to the whole process, so setting it once is enough. The failed write
// then returns EPIPE, which writeRequest() treats as the end of the conversation.
void ignoreBrokenPipes()
{
    // A child that has gone makes the request write fail instead of ending the application.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Request requestFor(const ChildState& state, const QString& directory, const QString& interfaceName)
{
    // The leading 1 is the request version, the only one acceptsRequest() in the child lets
    // through.
    Request request { 1, directory, interfaceName, {} };
    for (const KelvraServerProfile& profile : state.profiles()) {
        request.profiles.append({ profile.id, profile.countryName, profile.vlessUri, profile.countryCode });
    }
    return request;
}

// Talks to one running child until its output has ended and it has exited.
class ChildConversation {
public:
    // The watchdog runs from here, after the child has been started, and not from the first
    // output.
    ChildConversation(ChildState& state, KelvraProbeChildProcess& process, QByteArray request, const KelvraProbeParentLimits& limits)
        : m_state(state), m_process(process), m_request(std::move(request)), m_watchdogAt(Clock::now() + limits.watchdog)
    {
    }

    void run()
    {
        // Both conditions are needed: output can remain to be read after the exit, and a child
        // that closed its output may still be running.
        while (m_process.output() >= 0 || !m_exited) {
            pollfd fds[4] {};
            nfds_t count = 0;
            // At most four descriptors are added, which is the size of fds. Closed ones are left
            // out, so the set shrinks as the conversation proceeds.
            const auto add = [&](int fd, short events) { fds[count++] = { fd, events, 0 }; };
            if (m_process.input() >= 0) {
                add(m_process.input(), POLLOUT);
            }
            if (m_process.output() >= 0) {
                add(m_process.output(), POLLIN);
            }
            if (!m_exited) {
                add(m_process.exitDescriptor(), POLLIN);
            }
            add(m_state.wakeDescriptor(), POLLIN);
            if (::poll(fds, count, timeoutMs()) < 0 && errno != EINTR) {
                failed();
                break;
            }
            // Timers are checked after every wake-up, not just after a time-out, so steady output
            // cannot hold off the watchdog.
            handleTimers();
            bool outputReady = false;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                // Each entry is compared with the descriptor's current value. If an earlier
                // handler in this round closed the output, that value is -1 and the stale entry
                // matches nothing.
                if (fds[i].fd == m_state.wakeDescriptor()) {
                    // Reading the wake descriptor clears its readiness; otherwise the next poll
                    // would return at once.
                    quint64 ignored = 0;
                    (void)!::read(fds[i].fd, &ignored, sizeof(ignored));
                } else if (fds[i].fd == m_process.exitDescriptor()) {
                    m_state.markExited();
                    m_exited = true;
                } else if (fds[i].fd == m_process.input()) {
                    writeRequest();
                } else if (fds[i].fd == m_process.output()) {
                    outputReady = true;
                    readOutput();
                }
            }
            // Everything an exited child wrote is already in the pipe; a pipe that has
            // nothing more is finished even when something else still holds it open.
            if (m_exited && !outputReady && m_process.output() >= 0) {
                endOfOutput();
            }
        }
    }

private:
    int timeoutMs() const
    {
        // After the exit only leftover output matters, so poll just looks and does not wait.
        if (m_exited) {
            return 0;
        }
        std::optional<Clock::time_point> next = m_watchdogArmed ? std::optional(m_watchdogAt) : std::nullopt;
        if (const auto kill = m_state.killDeadline()) {
            next = next ? std::min(*next, *kill) : *kill;
        }
        if (!next) {
            return -1;
        }
        // Rounding up matters: with 0.4 ms left, rounding down would give 0 and poll would spin
        // until the deadline. A deadline already past is clamped to 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, 60'000));
    }

    void handleTimers()
    {
        const auto now = Clock::now();
        if (m_watchdogArmed && now >= m_watchdogAt) {
            // Disarmed before terminating, so the watchdog fires once; from then on the state's
            // kill deadline sets the wait.
            m_watchdogArmed = false;
            m_state.terminateChild();
        }
        m_state.killIfDue(now);
    }

    void writeRequest()
    {
        // The pipe is non-blocking and may take only part. If 65536 of 100000 bytes fit, the next
        // call offers the remaining 34464.
        const ssize_t written = ::write(m_process.input(), m_request.constData() + m_written, size_t(m_request.size() - m_written));
        if (written < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                failed();
            }
            return;
        }
        m_written += written;
        if (m_written == m_request.size()) {
            // Closing the pipe is what tells the child that the request is complete, since it
            // reads until end of file.
            m_process.closeInput();
        }
    }

    void readOutput()
    {
        char piece[outputPieceBytes];
        const ssize_t count = ::read(m_process.output(), piece, sizeof(piece));
        if (count < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                failed();
            }
            return;
        }
        if (count == 0) {
            endOfOutput();
            return;
        }
        // The total is checked before the piece is stored, so the piece that would exceed the
        // limit is dropped whole and nothing more is read.
        if (m_received + count > maximumOutputBytes) {
            m_state.terminateChild();
            endOfOutput();
            return;
        }
        m_received += count;
        m_buffer.append(piece, count);
        takeLines();
    }

    // Bytes after the last line feed are never decoded.
    void takeLines()
    {
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            // The view points into m_buffer, so the line may be removed only after its frame has
            // been recorded. From "ab\ncd" the line "ab" is decoded and "cd" waits for more bytes.
            // A line that does not decode is skipped.
            if (const auto frame = decodeFrame(QByteArrayView(m_buffer.constData(), end))) {
                m_state.recordFrame(*frame);
            }
            m_buffer.remove(0, end + 1);
        }
    }

    // Closing the output does not end run() by itself: a child still running is told to terminate,
    // and the loop goes on until its exit is seen.
    void endOfOutput()
    {
        m_watchdogArmed = false;
        m_process.closeInput();
        m_process.closeOutput();
        if (!m_exited) {
            m_state.terminateChild();
        }
    }

    void failed() { endOfOutput(); }

    ChildState& m_state;
    KelvraProbeChildProcess& m_process;
    const QByteArray m_request;
    qsizetype m_written = 0;
    qsizetype m_received = 0;
    QByteArray m_buffer;
    const Clock::time_point m_watchdogAt;
    bool m_watchdogArmed = true;
    bool m_exited = false;
};

} // namespace

ProbeResults launchChild(const QString& interfaceName, ChildState& state, const QString& executable,
    const KelvraProbeParentLimits& limits)
{
    const auto directory = KelvraProbeDirectory::create();
    if (!directory) {
        return state.finishUnmeasured();
    }
    // Despite its name this also ends a normal run.
    const auto giveUp = [&] {
        ProbeResults results = state.finishUnmeasured();
        KelvraProbeDirectory::removeTree(*directory);
        return results;
    };
    QByteArray request;
    try {
        request = encodeRequest(requestFor(state, *directory, interfaceName));
    } catch (...) {
        return giveUp();
    }
    if (request.size() > maximumRequestBytes || executable.isEmpty() || state.isCancelled()) {
        return giveUp();
    }
    ignoreBrokenPipes();
    std::shared_ptr<KelvraProbeChildProcess> process = KelvraProbeChildProcess::start(executable, QByteArray(childSwitch));
    if (!process) {
        state.terminateChild();
        return giveUp();
    }
    // Covers a cancellation that falls between the isCancelled() check above and the moment the
    // state learns of the process. The conversation still runs, so the exit is awaited as usual.
    if (state.attach(process)) {
        // Cancelled while the child was being started.
        state.terminateChild();
    }
    ChildConversation(state, *process, request, limits).run();
    return giveUp();
}

} // namespace kelvra::KelvraProbeParent
