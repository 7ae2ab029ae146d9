/*
 * Crash reporting is split into a preparing half and a handling half. installForCurrentProcess
 * formats the folder prefix, source and version into static buffers and only then registers
 * onFatalSignal. The handler passes the signal to writeReport, which joins those buffers with the
 * time and process id through append and appendNumber. The buffers have to be filled before the
 * first sigaction call, since the handler reads them without checking.
 */
#include "Library/core/NativeCrashReporter.h"

#include "Library/core/FilePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::NativeCrashReporter {
namespace {

constexpr std::array kSignals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS };
constexpr size_t kPathLimit = 1024;
constexpr size_t kTextLimit = 128;

// Prepared before any crash; the handler only reads them.
char directoryPrefix[kPathLimit]; // "<base>/crash_reports/<source>-"
char sourceText[kTextLimit];
char versionText[kTextLimit];
char alternateStack[64 * 1024];

// Text that does not fit is cut: with limit 8 and used 5, "abcd" adds "ab" and returns 7. `used`
// must start below `limit`, because the terminator is written at buffer[used] even when nothing is
// added.
size_t append(char* buffer, size_t used, size_t limit, const char* text)
{
    while (*text && used + 1 < limit) {
        buffer[used++] = *text++;
    }
    buffer[used] = '\0';
    return used;
}

// Digits come out lowest first, so 305 is collected as 5, 0, 3 and copied backwards. The do loop
// runs at least once, which gives zero its "0".
size_t appendNumber(char* buffer, size_t used, size_t limit, unsigned long long value)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && used + 1 < limit) {
        buffer[used++] = digits[--count];
    }
    buffer[used] = '\0';
    return used;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "SIGNAL";
    }
}

// A short write continues at the first unwritten byte; a failure ends it quietly with what was
// written so far.
void writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written <= 0) {
            return;
        }
        data += written;
        size -= size_t(written);
    }
}

void writeReport(int signal)
{
    const auto now = static_cast<unsigned long long>(::time(nullptr));
    const auto pid = static_cast<unsigned long long>(::getpid());
    char folder[kPathLimit];
    size_t length = append(folder, 0, sizeof(folder), directoryPrefix);
    length = appendNumber(folder, length, sizeof(folder), now);
    length = append(folder, length, sizeof(folder), "-");
    length = appendNumber(folder, length, sizeof(folder), pid);
    // mkdir fails on an existing folder, so a second report with the same second and process id is
    // dropped instead of mixed into the first.
    if (::mkdir(folder, 0700) != 0) {
        return;
    }

    char path[kPathLimit];
    // The inner append copies the folder and returns its length, which is where the outer one adds
    // the file name.
    append(path, append(path, 0, sizeof(path), folder), sizeof(path), "/metadata.json");
    int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        char text[1024];
        size_t used = append(text, 0, sizeof(text), "{\n  \"source\": \"");
        used = append(text, used, sizeof(text), sourceText);
        used = append(text, used, sizeof(text), "\",\n  \"signal\": \"");
        used = appendNumber(text, used, sizeof(text), static_cast<unsigned long long>(signal));
        used = append(text, used, sizeof(text), "\",\n  \"signalName\": \"");
        used = append(text, used, sizeof(text), signalName(signal));
        used = append(text, used, sizeof(text), "\",\n  \"processID\": \"");
        used = appendNumber(text, used, sizeof(text), pid);
        used = append(text, used, sizeof(text), "\",\n  \"time\": \"");
        used = appendNumber(text, used, sizeof(text), now);
        used = append(text, used, sizeof(text), "\",\n  \"version\": \"");
        used = append(text, used, sizeof(text), versionText);
        used = append(text, used, sizeof(text), "\"\n}\n");
        writeAll(descriptor, text, used);
        ::close(descriptor);
    }

    // The backtrace comes after metadata.json is written and closed, so a second fault while
    // walking a damaged stack does not cost the metadata.
    append(path, append(path, 0, sizeof(path), folder), sizeof(path), "/backtrace.txt");
    descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        void* frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, descriptor);
        ::close(descriptor);
    }
}

// The signal stays blocked while its handler runs, so the raise at the end is left pending and
// takes effect on return.
void onFatalSignal(int signal, siginfo_t*, void*)
{
    const int savedErrno = errno;
    writeReport(signal);
    errno = savedErrno;
    // SA_RESETHAND put the default action back: re-raised, the signal ends the process as
    // it would have without us (a fault re-executes the instruction and arrives again).
    ::raise(signal);
}

// Copies `text` as a JSON string body: quotes, backslashes and control characters left out.
void prepareText(char* target, size_t limit, const QByteArray& text)
{
    size_t used = 0;
    for (const char c : text) {
        if (used + 1 >= limit) {
            break;
        }
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be dropped as control characters.
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            continue;
        }
        target[used++] = c;
    }
    target[used] = '\0';
}

} // namespace

QString reportsDirectory(const QString& basePath)
{
    const QString base = basePath.isEmpty() ? FilePath::sharedDirectory() : basePath;
    return base + QStringLiteral("/crash_reports");
}

void installForCurrentProcess(const QString& source, const QString& basePath)
{
    const QString directory = reportsDirectory(basePath);
    FilePath::createPrivatePath(directory);
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray prefix = QFile::encodeName(directory) + '/';
    QByteArray name;
    prepareText(sourceText, sizeof(sourceText), source.toUtf8());
    // The source has to stay a single path component, so "a/b" becomes "a_b" in the folder name;
    // sourceText keeps the slash for the metadata.
    for (const char c : QByteArray(sourceText)) {
        name += (c == '/' ? '_' : c);
    }
    prefix += name + '-';
    // The 48 bytes cover what writeReport appends: a ten-digit time, a dash, a ten-digit process
    // id and the 14 characters of "/metadata.json" come to 35, plus the terminator.
    if (size_t(prefix.size()) + 48 >= sizeof(directoryPrefix)) {
        return; // no room for the numbers: no reports rather than truncated paths
    }
    // The extra byte is the terminator QByteArray keeps behind its data; append stops at it.
    std::memcpy(directoryPrefix, prefix.constData(), size_t(prefix.size()) + 1);
    prepareText(versionText, sizeof(versionText), QCoreApplication::applicationVersion().toUtf8());

    // backtrace() loads its unwinder on first use, which allocates: do it now, not in the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    // After a stack overflow the normal stack has no room for a handler's frame. sigaltstack
    // registers this one for the calling thread.
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK selects the alternate stack. SA_RESETHAND restores the default action before the
    // handler runs, so the same fault inside it ends the process instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace kelvra::NativeCrashReporter
