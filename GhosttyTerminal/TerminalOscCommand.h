#pragma once
// An operating-system command (OSC) a program sent, decoded once: what it asks of the
// terminal and its arguments. Commands this terminal does not take decode to nothing.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelvra {

struct TerminalOscCommand {
    enum class Kind {
        setTitle, // OSC 0 and 2: `text`
        workingDirectory, // OSC 7: `text`, the path of a file URL, else the text as it came
        progress, // OSC 9;4: `number` the state, `value` the percent
        notification, // OSC 9 and OSC 777;notify: `title`, `text`
        commandStarted, // OSC 133;C
        commandFinished, // OSC 133;D: `value` the exit code
        clipboardRead, // OSC 52 with "?": `selector`
        clipboardWrite, // OSC 52 with base64 data: `text` decoded
        colorQuery, // OSC 10, 11, 12 with "?": `number`
    };

    Kind kind = Kind::setTitle;
    QByteArray title;
    QByteArray text;
    int number = 0;
    std::optional<int> value;
    char selector = 'c';

    // `payload` is what came between the introducer and the terminator.
    static std::optional<TerminalOscCommand> decode(QByteArrayView payload);

    friend bool operator==(const TerminalOscCommand&, const TerminalOscCommand&) = default;
};

} // namespace kelvra
