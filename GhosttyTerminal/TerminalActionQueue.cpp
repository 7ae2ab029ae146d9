/*
 * Queues terminal events as tagged actions and hands them over in one batch on dispatch. Numbers
 * are packed into an action's 64-bit words, while texts wait beside it as byte arrays with the
 * one-based index of the word meant for their address. Dispatch fills in those addresses, which
 * hold only until it returns, so a receiver must copy any text it keeps. An injected clock times
 * commands and spaces out notifications.
 */
#include "GhosttyTerminal/TerminalActionQueue.h"

#include "GhosttyTerminal/TerminalDebugLog.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;

// Cuts a text to `limit` characters without splitting a surrogate pair.
QByteArray cappedUtf8(const QByteArray& utf8, int limit)
{
    const QString text = QString::fromUtf8(utf8);
    if (text.size() <= limit) {
        return text.toUtf8();
    }
    // The limit counts UTF-16 units and must be at least 1 here. With limit 3, "ab" plus an emoji
    // has 4 units; unit 3 is a high surrogate, so the cut moves back to "ab".
    qsizetype end = limit;
    if (text[end - 1].isHighSurrogate()) {
        --end;
    }
    return text.first(end).toUtf8();
}

} // namespace

TerminalActionQueue::TerminalActionQueue(Clock clock)
    : m_clock(std::move(clock))
{
}

qint64 TerminalActionQueue::steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TerminalActionQueue::pushTag(quint32 tag)
{
    Pending pending;
    pending.action.tag = tag;
    push(std::move(pending));
}

void TerminalActionQueue::pushText(quint32 tag, const QByteArray& text)
{
    Pending pending;
    pending.action.tag = tag;
    pending.first = text;
    pending.firstWord = 1;
    push(std::move(pending));
}

void TerminalActionQueue::bell()
{
    pushTag(Code::actionRingBell);
}

void TerminalActionQueue::configChange()
{
    pushTag(Code::actionConfigChange);
}

void TerminalActionQueue::cellSize(int width, int height)
{
    Pending pending;
    pending.action.tag = Code::actionCellSize;
    // Width fills the low 32 bits and height the high 32: 10 by 20 gives 0x140000000A. Casting to
    // quint32 first stops a negative width from spilling into the height.
    pending.action.words[0] = quint64(quint32(width)) | (quint64(quint32(height)) << 32);
    push(std::move(pending));
}

void TerminalActionQueue::setTitle(const QByteArray& title)
{
    pushText(Code::actionSetTitle, title);
}

void TerminalActionQueue::workingDirectory(const QByteArray& path)
{
    pushText(Code::actionPwd, path);
}

void TerminalActionQueue::progress(int state, std::optional<int> percent)
{
    // An absent percentage becomes -1, sent as the byte 0xFF, so it stays distinct from 0; 150 is
    // clamped to 100.
    const qint8 value = percent ? qint8(std::clamp(*percent, 0, 100)) : qint8(-1);
    Pending pending;
    pending.action.tag = Code::actionProgressReport;
    pending.action.words[0] = quint64(quint32(state)) | (quint64(quint8(value)) << 32);
    push(std::move(pending));
}

void TerminalActionQueue::notify(const QByteArray& title, const QByteArray& body)
{
    const qint64 now = m_clock();
    // A dropped notification does not move the time mark, so a steady stream still gets one
    // through per interval.
    if (m_lastNotificationNs && now - *m_lastNotificationNs < notificationInterval) {
        TerminalDebugLog::log(TerminalDebugCategory::actions, [] { return QStringLiteral("notification dropped: too soon after the last"); });
        return;
    }
    m_lastNotificationNs = now;
    Pending pending;
    pending.action.tag = Code::actionDesktopNotification;
    pending.first = cappedUtf8(title, notificationTitleLimit);
    pending.second = cappedUtf8(body, notificationBodyLimit);
    pending.firstWord = 1;
    pending.secondWord = 2;
    push(std::move(pending));
}

void TerminalActionQueue::commandStarted()
{
    m_commandStartedNs = m_clock();
}

void TerminalActionQueue::commandFinished(std::optional<int> exitCode)
{
    // A missing or negative code becomes -1, stored as 0xFFFF, and 40000 becomes 32767. The
    // duration is 0 without a recorded start; the reset below keeps a second finish from reusing
    // the old one.
    const qint16 exit = exitCode && *exitCode >= 0 ? qint16(std::min(*exitCode, 32767)) : qint16(-1);
    const quint64 duration = m_commandStartedNs ? quint64(m_clock() - *m_commandStartedNs) : 0;
    m_commandStartedNs.reset();
    Pending pending;
    pending.action.tag = Code::actionCommandFinished;
    pending.action.words[0] = quint64(quint16(exit));
    pending.action.words[1] = duration;
    push(std::move(pending));
}

void TerminalActionQueue::openUrl(const QByteArray& url)
{
    Pending pending;
    pending.action.tag = Code::actionOpenUrl;
    pending.action.words[0] = Code::urlKindText;
    pending.first = url;
    // One-based, so the address lands in words[1], between the kind and the byte length.
    pending.firstWord = 2;
    pending.action.words[2] = quint64(url.size());
    push(std::move(pending));
}

void TerminalActionQueue::mouseOverLink(const QByteArray& url)
{
    Pending pending;
    pending.action.tag = Code::actionMouseOverLink;
    pending.first = url;
    // A null array gets no address, while an empty but non-null one gets an address with length 0.
    pending.firstWord = url.isNull() ? 0 : 1;
    pending.action.words[1] = quint64(url.size());
    push(std::move(pending));
}

void TerminalActionQueue::dispatch(const Perform& perform)
{
    if (std::exchange(m_needsRender, false)) {
        pushTag(Code::actionRender);
    }
    // Taking the batch out first means perform cannot alter the list being walked. When perform
    // answers false, the rest of the batch is dropped.
    std::vector<Pending> pending = std::exchange(m_pending, {});
    for (Pending& item : pending) {
        TerminalKitAction action = item.action;
        if (item.firstWord > 0) {
            action.words[item.firstWord - 1] = quint64(reinterpret_cast<uintptr_t>(item.first.constData()));
        }
        if (item.secondWord > 0) {
            action.words[item.secondWord - 1] = quint64(reinterpret_cast<uintptr_t>(item.second.constData()));
        }
        if (!perform(action)) {
            return;
        }
    }
}

void TerminalActionQueue::clear()
{
    // The render flag and both time marks are kept.
    m_pending.clear();
}

} // namespace kelvra
