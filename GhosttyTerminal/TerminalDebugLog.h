#pragma once
// The terminal layer's categorised debug log: off until a host switches it on, then one
// timestamped line per message of a selected category, handed to a replaceable sink
// (standard output by default). A message is built only once the log has decided to write
// it, so a call on a hot path costs one lock and unlock while its category is off.

#include "GhosttyTerminal/TerminalDebugCategory.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvra {

class TerminalDebugLog {
public:
    // Receives one complete line, without a line terminator; may be called from any thread.
    using Sink = std::function<void(const QString& line)>;

    TerminalDebugLog() = delete;

    static bool isEnabled();
    static void setEnabled(bool enabled);
    static TerminalDebugCategory categories();
    static void setCategories(TerminalDebugCategory categories);
    static Sink sink();
    static void setSink(Sink sink);

    // Switches the log on with exactly these categories (replacing the earlier selection).
    static void enable(TerminalDebugCategory categories);
    static void disable();

    // Switches the log on from KELVRA_TERMINAL_DEBUG: "all", "standard", or category names
    // ("lifecycle,input") separated by commas or spaces. Unset or empty leaves it as it is.
    static void enableFromEnvironment();
    // The categories a KELVRA_TERMINAL_DEBUG value names; nothing for an empty or unknown value.
    static std::optional<TerminalDebugCategory> categoriesFromText(const QString& text);

    // `message` is called at most once, and only when the line is written; it returns the
    // message text.
    template <typename Message>
    static void log(TerminalDebugCategory category, Message&& message)
    {
        const std::shared_ptr<const Sink> target = sinkFor(category);
        if (target) {
            write(*target, category, std::forward<Message>(message)());
        }
    }

    // A line of the input category.
    static void input(const QString& message)
    {
        log(TerminalDebugCategory::input, [&] { return message; });
    }

private:
    // The sink when a line of this category is to be written, else null.
    static std::shared_ptr<const Sink> sinkFor(TerminalDebugCategory category);
    static void write(const Sink& sink, TerminalDebugCategory category, const QString& message);
};

} // namespace kelvra
