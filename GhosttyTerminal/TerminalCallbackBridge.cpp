/*
 * Turns a kit action, a tag with raw payload words, into typed calls on the host. The work has two
 * steps: capture copies the texts that the words point at, then handleAction takes strings from
 * those copies and only numbers from the words. A case decodes its values, writes a debug log line
 * and then calls a closure or a delegate interface, if one is there. A negative percent or exit
 * code becomes an empty optional, so the host can tell none from zero.
 */
#include "GhosttyTerminal/TerminalCallbackBridge.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"

#include <cstring>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;

// Goes through uintptr_t because a word is 64 bits wide whatever the size of a pointer. The
// callers test the result for null before they read from it.
const char* pointer(quint64 word)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
}

// Copies up to the terminating zero byte, so the result does not depend on the kit's buffer. A
// null address gives nullopt, the address of an empty string an empty array; handleAction treats
// the two differently for titles and paths.
std::optional<QByteArray> terminatedText(quint64 word)
{
    const char* text = pointer(word);
    return text ? std::optional(QByteArray(text, qsizetype(std::strlen(text)))) : std::nullopt;
}

// For texts that come with a length instead of a terminator. `length` bytes must be readable at
// the address, and a zero byte among them is copied like any other.
std::optional<QByteArray> sizedText(quint64 word, quint64 length)
{
    const char* text = pointer(word);
    return text ? std::optional(QByteArray(text, qsizetype(length))) : std::nullopt;
}

// Folds an absent text into a null QString, so a caller that must tell absent from empty has to
// test the optional first. Invalid UTF-8 turns into replacement characters and is not reported.
QString decoded(const std::optional<QByteArray>& bytes)
{
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

// The caller has already built `message` by the time this runs; only joining the prefix is left to
// the lambda.
void logAction(const QString& message)
{
    TerminalDebugLog::log(TerminalDebugCategory::actions, [&] { return QLatin1String("callback action=") + message; });
}

// A code without a case of its own counts as set, so a report with an unknown state still reaches
// the delegate.
TerminalProgressState progressState(quint32 raw)
{
    switch (raw) {
    case Code::progressRemove:
        return TerminalProgressState::remove;
    case Code::progressError:
        return TerminalProgressState::error;
    case Code::progressIndeterminate:
        return TerminalProgressState::indeterminate;
    case Code::progressPause:
        return TerminalProgressState::pause;
    default:
        return TerminalProgressState::set;
    }
}

// Indexed by the enum's value, so the names must stay in the declaration order of
// TerminalProgressState.
QString progressStateName(TerminalProgressState state)
{
    static const char* const names[] = { "remove", "set", "error", "indeterminate", "pause" };
    return QString::fromLatin1(names[static_cast<int>(state)]);
}

TerminalOpenURLKind urlKind(quint32 raw)
{
    return raw == Code::urlKindText ? TerminalOpenURLKind::text
        : raw == Code::urlKindHtml  ? TerminalOpenURLKind::html
                                    : TerminalOpenURLKind::unknown;
}

QString urlKindName(TerminalOpenURLKind kind)
{
    static const char* const names[] = { "unknown", "text", "html" };
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

} // namespace

// The tag alone decides which words are addresses; a tag not listed here has its words left
// unread. A new action that carries text needs a case here as well as in handleAction, which does
// not follow addresses itself.
TerminalActionTexts TerminalActionTexts::capture(const TerminalKitAction& action)
{
    const quint64* words = action.words;
    switch (action.tag) {
    case Code::actionDesktopNotification:
        return { terminatedText(words[0]), terminatedText(words[1]) };
    case Code::actionSetTitle:
    case Code::actionPwd:
        return { terminatedText(words[0]), std::nullopt };
    case Code::actionMouseOverLink:
        // A zero length means that no link is hovered. The address is then not read, and the
        // absent text goes on to the delegate as nullopt.
        return { words[1] > 0 ? sizedText(words[0], words[1]) : std::nullopt, std::nullopt };
    case Code::actionOpenUrl:
        // Word 0 holds the kind, so address and length sit one word later than for a hovered link.
        return { sizedText(words[1], words[2]), std::nullopt };
    default:
        return {};
    }
}

// `texts` must come from capture on the same action, since the cases trust the tag to say which
// text is which. The log line is written even when no delegate takes the call.
void TerminalCallbackBridge::handleAction(const TerminalKitAction& action, const TerminalActionTexts& texts)
{
    const quint64* words = action.words;
    switch (action.tag) {
    case Code::actionCellSize: {
        // Both sizes share one word, width in the low half: 0x0000001400000009 gives width 9 and
        // height 20.
        const auto width = quint32(words[0] & 0xffffffffu);
        const auto height = quint32(words[0] >> 32);
        logAction(QStringLiteral("cell_size width=%1 height=%2").arg(width).arg(height));
        if (onCellSizeChange) {
            onCellSizeChange(width, height);
        }
        return;
    }
    case Code::actionRender:
        TerminalDebugLog::log(TerminalDebugCategory::render, [] { return QStringLiteral("callback action=render"); });
        if (onRenderRequest) {
            onRenderRequest();
        }
        return;
    case Code::actionDesktopNotification: {
        // A missing title or body is passed on as an empty string; the notification still goes
        // out.
        const QString title = decoded(texts.first);
        const QString body = decoded(texts.second);
        logAction(QLatin1String("desktop_notification title=") + TerminalDebugText::quoted(title)
            + QLatin1String(" body=") + TerminalDebugText::quoted(body));
        if (auto* target = delegate.as<TerminalSurfaceDesktopNotificationDelegate>()) {
            target->terminalSurfaceDidRequestNotification(title, body);
        }
        return;
    }
    case Code::actionSetTitle: {
        // No text means nothing is reported, while an empty title passes this test and reaches the
        // delegate as an empty string.
        if (!texts.first) {
            return;
        }
        const QString title = decoded(texts.first);
        logAction(QLatin1String("set_title title=") + TerminalDebugText::quoted(title));
        if (auto* target = delegate.as<TerminalSurfaceTitleDelegate>()) {
            target->terminalSurfaceDidChangeTitle(title);
        }
        return;
    }
    case Code::actionPwd: {
        if (!texts.first) {
            return;
        }
        const QString path = decoded(texts.first);
        logAction(QLatin1String("pwd pwd=") + TerminalDebugText::quoted(path));
        if (auto* target = delegate.as<TerminalSurfacePwdDelegate>()) {
            target->terminalSurfaceDidChangeWorkingDirectory(path);
        }
        return;
    }
    case Code::actionMouseOverLink: {
        const std::optional<QString> url = texts.first ? std::optional(decoded(texts.first)) : std::nullopt;
        logAction(QLatin1String("mouse_over_link url=") + (url ? TerminalDebugText::quoted(*url) : QStringLiteral("nil")));
        if (auto* target = delegate.as<TerminalSurfaceHoverLinkDelegate>()) {
            target->terminalSurfaceDidHoverLink(url);
        }
        return;
    }
    case Code::actionConfigChange:
        logAction(QStringLiteral("config_change"));
        // Shares the closure of the render action: the receiver learns that a new frame is wanted,
        // not that the configuration changed.
        if (onRenderRequest) {
            onRenderRequest();
        }
        return;
    case Code::actionRingBell:
        logAction(QStringLiteral("ring_bell"));
        if (auto* target = delegate.as<TerminalSurfaceBellDelegate>()) {
            target->terminalSurfaceDidRingBell();
        }
        return;
    case Code::actionOpenUrl: {
        const TerminalOpenURLKind kind = urlKind(quint32(words[0] & 0xffffffffu));
        const QString url = decoded(texts.first);
        logAction(QLatin1String("open_url kind=") + urlKindName(kind) + QLatin1String(" url=") + TerminalDebugText::quoted(url));
        if (auto* target = delegate.as<TerminalSurfaceOpenURLDelegate>()) {
            target->terminalSurfaceOpenURL(url, kind);
        }
        return;
    }
    case Code::actionProgressReport: {
        const TerminalProgressState state = progressState(quint32(words[0] & 0xffffffffu));
        // The percent is the signed byte just above the 32-bit state. 42 stays 42, while 0xff
        // reads as -1 and becomes nullopt. Values from 101 to 127 are passed on unclamped.
        const auto progress = static_cast<qint8>(static_cast<quint8>((words[0] >> 32) & 0xff));
        const std::optional<int> percent = progress < 0 ? std::nullopt : std::optional<int>(progress);
        logAction(QLatin1String("progress_report state=") + progressStateName(state) + QLatin1String(" percent=")
            + (percent ? QString::number(*percent) : QStringLiteral("nil")));
        if (auto* target = delegate.as<TerminalSurfaceProgressReportDelegate>()) {
            target->terminalSurfaceDidReportProgress(state, percent);
        }
        return;
    }
    case Code::actionCommandFinished: {
        // The low 16 bits are read as signed: 130 stays 130, while 0xffff reads as -1 and becomes
        // nullopt, as does anything from 0x8000 up.
        const auto code = static_cast<qint16>(static_cast<quint16>(words[0] & 0xffff));
        const std::optional<qint64> exitCode = code < 0 ? std::nullopt : std::optional<qint64>(code);
        const quint64 duration = words[1];
        logAction(QLatin1String("command_finished exit=") + (exitCode ? QString::number(*exitCode) : QStringLiteral("nil"))
            + QLatin1String(" duration_ns=") + QString::number(duration));
        if (auto* target = delegate.as<TerminalSurfaceCommandFinishedDelegate>()) {
            target->terminalSurfaceCommandDidFinish(exitCode, duration);
        }
        return;
    }
    default:
        // A tag without a case is only logged; neither closures nor delegate hear of it.
        logAction(TerminalDebugText::actionTagName(int(action.tag)));
        return;
    }
}

// Only passes the news on: the bridge keeps its delegate, closures and surface pointer as they
// were.
void TerminalCallbackBridge::handleClose(bool processAlive)
{
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
        [&] { return QLatin1String("callback close processAlive=") + TerminalDebugText::boolText(processAlive); });
    if (auto* target = delegate.as<TerminalSurfaceCloseDelegate>()) {
        target->terminalSurfaceDidClose(processAlive);
    }
}

} // namespace kelvra
