/*
 * Decodes an OSC payload into a command and has no side effects. decode() reads the number before
 * the first semicolon and passes the rest to the helper for that number. Fields a kind does not
 * use keep their defaults, and nullopt means there is nothing to act on.
 */
#include "GhosttyTerminal/TerminalOscCommand.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace kelvra {

namespace {

using OscKind = TerminalOscCommand::Kind;

TerminalOscCommand command(OscKind kind, QByteArray text = {})
{
    TerminalOscCommand decoded;
    decoded.kind = kind;
    decoded.text = std::move(text);
    return decoded;
}

// Keeps unreadable text apart from a real 0, which toInt() alone would return for both.
std::optional<int> integer(const QByteArray& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<TerminalOscCommand> desktopCommand(const QByteArray& rest)
{
    // The semicolon is part of the test so that a message such as "4 files copied" stays a
    // notification. "4;1;50" gives state 1 and value 50; a missing or unreadable state becomes 0,
    // a missing or unreadable percent no value.
    if (rest.startsWith("4;") || rest == "4") {
        const QList<QByteArray> parts = rest.split(';');
        TerminalOscCommand progress = command(OscKind::progress);
        progress.number = parts.size() > 1 ? parts[1].toInt() : 0;
        progress.value = parts.size() > 2 ? integer(parts[2]) : std::nullopt;
        return progress;
    }
    return command(OscKind::notification, rest);
}

std::optional<TerminalOscCommand> notifyCommand(const QByteArray& rest)
{
    const QList<QByteArray> parts = rest.split(';');
    if (parts.isEmpty() || parts[0] != "notify") {
        return std::nullopt;
    }
    // The body is cut from the whole text, not taken from the parts, so its own semicolons
    // survive. In "notify;Build;ok; done" it starts at 6 + 5 + 2 = 13.
    TerminalOscCommand notification = command(
        OscKind::notification, parts.size() > 2 ? rest.sliced(parts[0].size() + parts[1].size() + 2) : QByteArray());
    notification.title = parts.value(1);
    return notification;
}

std::optional<TerminalOscCommand> promptMark(const QByteArray& rest)
{
    const char mark = rest.isEmpty() ? 0 : rest[0];
    if (mark == 'C') {
        return command(OscKind::commandStarted);
    }
    if (mark == 'D') {
        const QList<QByteArray> parts = rest.split(';');
        TerminalOscCommand finished = command(OscKind::commandFinished);
        // "D;0" reports exit code 0, while a bare "D" reports an end without a code.
        finished.value = parts.size() > 1 ? integer(parts[1]) : std::nullopt;
        return finished;
    }
    return std::nullopt;
}

std::optional<TerminalOscCommand> clipboardCommand(const QByteArray& rest)
{
    const qsizetype separator = rest.indexOf(';');
    if (separator < 0) {
        return std::nullopt;
    }
    const QByteArray selectors = rest.first(separator);
    const QByteArray data = rest.sliced(separator + 1);
    TerminalOscCommand clipboard = command(OscKind::clipboardRead);
    clipboard.selector = selectors.isEmpty() ? 'c' : selectors[0];
    // Tested before decoding, because a question mark is not base64 and would be refused below.
    if (data == "?") {
        return clipboard;
    }
    // Strict decoding drops damaged data as a whole, so a write never carries a partly decoded
    // text.
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    clipboard.kind = OscKind::clipboardWrite;
    clipboard.text = *decoded;
    return clipboard;
}

} // namespace

std::optional<TerminalOscCommand> TerminalOscCommand::decode(QByteArrayView payload)
{
    const qsizetype separator = payload.indexOf(';');
    // A payload without a semicolon is all number, with an empty rest.
    const QByteArrayView head = separator < 0 ? payload : payload.first(separator);
    const QByteArray rest = separator < 0 ? QByteArray() : payload.sliced(separator + 1).toByteArray();
    const std::optional<int> code = integer(head.toByteArray());
    if (!code) {
        return std::nullopt;
    }
    switch (*code) {
    case 0:
    case 2:
        return command(OscKind::setTitle, rest);
    case 7: {
        const QUrl url(QString::fromUtf8(rest));
        // For a file URL the host is dropped and percent escapes are decoded, so %20 becomes a
        // space.
        return command(OscKind::workingDirectory, (url.scheme() == QLatin1String("file") ? url.path() : QString::fromUtf8(rest)).toUtf8());
    }
    case 9:
        return desktopCommand(rest);
    case 777:
        return notifyCommand(rest);
    case 133:
        return promptMark(rest);
    case 52:
        return clipboardCommand(rest);
    case 10:
    case 11:
    case 12: {
        // Requests to set these colours are not taken. The number travels with the query because
        // the reply has to name it.
        if (rest != "?") {
            return std::nullopt;
        }
        TerminalOscCommand query = command(OscKind::colorQuery);
        query.number = *code;
        return query;
    }
    default:
        return std::nullopt;
    }
}

} // namespace kelvra
