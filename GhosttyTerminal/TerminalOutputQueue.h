#pragma once
// What a terminal's host or shell sent, waiting for the main thread: bytes and the end
// reports between them, in the order they came. Any thread appends; the main thread takes at
// most one tick's budget at a time, so a flood of output never holds it for long.

#include <QByteArray>
#include <QByteArrayView>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kelvra {

class TerminalOutputQueue {
public:
    struct Item {
        QByteArray bytes;
        // The remote program's exit code and run time.
        std::optional<std::pair<quint32, quint64>> exit;
        bool shellEnded = false;
    };
    struct Batch {
        std::vector<Item> items;
        // Something is left for the next tick.
        bool more = false;
    };

    static constexpr qsizetype defaultTickBudget = 1024 * 1024;
    static constexpr qsizetype defaultReliefThreshold = 4 * 1024 * 1024;

    explicit TerminalOutputQueue(
        qsizetype tickBudget = defaultTickBudget, qsizetype reliefThreshold = defaultReliefThreshold);

    // Any thread. True once when more than the relief threshold waits (no ticks coming while
    // the view is hidden): the caller then has the main thread take some without a tick.
    bool append(QByteArrayView bytes);
    void appendExit(quint32 exitCode, quint64 runtimeMs);
    void appendShellEnded();

    // Main thread: at most the tick budget of bytes, with the reports that came among them.
    Batch take();

private:
    const qsizetype m_tickBudget;
    const qsizetype m_reliefThreshold;
    std::mutex m_lock;
    std::vector<Item> m_items;
    qsizetype m_bytes = 0;
    bool m_reliefPosted = false;
};

} // namespace kelvra
