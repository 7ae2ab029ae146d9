#pragma once
// The actions one terminal has for its host, in the kit's encoding (tag and three payload
// words, texts by address), held until the next dispatch so the host never hears of them in
// the middle of a feed. Desktop notifications are limited to one per two seconds and cut to
// length; the run time of a command is measured here between its start and end marks.
// Main thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace kelvra {

class TerminalActionQueue {
public:
    // Nanoseconds of a steady clock.
    using Clock = std::function<qint64()>;
    // Hands one action to the host; false stops the dispatch (the surface went away).
    using Perform = std::function<bool(const TerminalKitAction&)>;

    static constexpr qint64 notificationInterval = 2'000'000'000; // ns
    static constexpr int notificationTitleLimit = 256;
    static constexpr int notificationBodyLimit = 1024;

    explicit TerminalActionQueue(Clock clock = steadyNanoseconds);

    static qint64 steadyNanoseconds();

    // A frame is due; sent once per dispatch, after the other actions.
    void render() { m_needsRender = true; }
    void bell();
    void cellSize(int width, int height);
    void configChange();
    void setTitle(const QByteArray& title);
    void workingDirectory(const QByteArray& path);
    // `percent` absent for none.
    void progress(int state, std::optional<int> percent);
    void notify(const QByteArray& title, const QByteArray& body);
    void commandStarted();
    // `exitCode` absent when the program gave none.
    void commandFinished(std::optional<int> exitCode);
    void openUrl(const QByteArray& url);
    // A null `url`: the pointer left the link.
    void mouseOverLink(const QByteArray& url);

    // Taken first: a host that answers an action may call back into the surface.
    void dispatch(const Perform& perform);
    void clear();

private:
    struct Pending {
        TerminalKitAction action;
        QByteArray first;
        QByteArray second;
        // Which words point at the texts: 0 none; else word index + 1.
        int firstWord = 0;
        int secondWord = 0;
    };

    void push(Pending pending) { m_pending.push_back(std::move(pending)); }
    void pushTag(quint32 tag);
    void pushText(quint32 tag, const QByteArray& text);

    Clock m_clock;
    std::vector<Pending> m_pending;
    bool m_needsRender = false;
    std::optional<qint64> m_lastNotificationNs;
    std::optional<qint64> m_commandStartedNs;
};

} // namespace kelvra
