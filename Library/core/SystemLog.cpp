/*
 * Sends each message to syslog and, unless it is a debug line or stderr is switched off, to stderr
 * as well. The level methods differ only in the priority and label they hand to write.
 */
#include "Library/core/SystemLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace kelvra {
namespace {

std::atomic<bool> stderrEnabled { true };

// call_once makes threads that log for the first time together wait until openlog is done.
void openOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ::openlog("kelvra", LOG_PID, LOG_USER); });
}

} // namespace

// Only the pointer is kept, so the category text must outlive the logger, as a string literal
// does.
SystemLog::SystemLog(const char* category) : m_category(category) {}

void SystemLog::setStderrEnabled(bool enabled) { stderrEnabled = enabled; }

void SystemLog::debug(const QString& message) const { write(LOG_DEBUG, "debug", message); }
void SystemLog::info(const QString& message) const { write(LOG_INFO, "info", message); }
void SystemLog::warning(const QString& message) const { write(LOG_WARNING, "warning", message); }
void SystemLog::error(const QString& message) const { write(LOG_ERR, "error", message); }

void SystemLog::write(int priority, const char* level, const QString& message) const
{
    openOnce();
    const QByteArray text = message.toUtf8();
    ::syslog(priority, "[%s] %s", m_category, text.constData());
    if (stderrEnabled && priority != LOG_DEBUG) {
        std::fprintf(stderr, "%s [%s] %s\n", level, m_category, text.constData());
    }
}

} // namespace kelvra
