#pragma once
// The terminal layer's categorised debug log: off until switched on, then one timestamped
// line per message of a selected category, handed to its sink (standard output unless the
// builder gives another). The program builds one at its start (app/) and installs it as the
// shared one; with none installed nothing is logged. A message is built only once the log
// has decided to write it, so a call on a hot path costs one lock and unlock while its
// category is off. Any thread may log.

#include "GhosttyTerminal/TerminalDebugCategory.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kelvra {

class TerminalDebugLog {
public:
    // Receives one complete line, without a line terminator; may be called from any thread.
    using Sink = std::function<void(const QString& line)>;

    // Writes each line with one write to standard output, so lines never mix.
    static void writeToStandardOutput(const QString& line);

    // An empty sink swallows every line without building it.
    explicit TerminalDebugLog(Sink sink = writeToStandardOutput);
    TerminalDebugLog(const TerminalDebugLog&) = delete;
    TerminalDebugLog& operator=(const TerminalDebugLog&) = delete;

    // The log of this run, or null while none is installed.
    static TerminalDebugLog* shared();

    bool isEnabled() const;
    void setEnabled(bool enabled);
    TerminalDebugCategory categories() const;
    void setCategories(TerminalDebugCategory categories);

    // Switches the log on with exactly these categories (replacing the earlier selection).
    void enable(TerminalDebugCategory categories);
    void disable();

    // Switches the log on from KELVRA_TERMINAL_DEBUG: "all", "standard", or category names
    // ("lifecycle,input") separated by commas or spaces. Unset or empty leaves it as it is.
    void enableFromEnvironment();
    // The categories a KELVRA_TERMINAL_DEBUG value names; nothing for an empty or unknown value.
    static std::optional<TerminalDebugCategory> categoriesFromText(const QString& text);

    // Logs to the shared log. `message` is called at most once, and only when the line is
    // written; it returns the message text.
    template <typename Message>
    static void log(TerminalDebugCategory category, Message&& message)
    {
        TerminalDebugLog* const target = shared();
        if (target && target->writes(category)) {
            target->write(category, std::forward<Message>(message)());
        }
    }

    // A line of the input category.
    static void input(const QString& message)
    {
        log(TerminalDebugCategory::input, [&] { return message; });
    }

private:
    // Runs `access` under the lock, which is held for nothing else.
    template <typename Access>
    auto locked(Access&& access) const
    {
        const std::lock_guard guard(m_lock);
        return access();
    }
    // Whether a line of this category is to be written.
    bool writes(TerminalDebugCategory category) const;
    void write(TerminalDebugCategory category, const QString& message) const;

    const Sink m_sink;
    mutable std::mutex m_lock;
    bool m_isEnabled = false;
    TerminalDebugCategory m_categories = TerminalDebugCategory::standard;
};

} // namespace kelvra
