#pragma once
// The File menu of an SSH terminal window: "New Window" (Ctrl+Shift+N) duplicates the
// window's session; when other peers are marked for quick connect it is a submenu with
// the duplicate item (named after this window's host) and one item per other peer, which
// opens a window on that peer. Everything comes from the values the window publishes.

#include "Library/storage/TailscaleSSHPeerEntry.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QKeySequence>
#include <QList>

#include <functional>
#include <optional>

class QMenu;

namespace kelvra {

struct TerminalCommands {
    // Command (the macOS key) maps to Ctrl+Shift, so plain Ctrl stays the terminal's.
    static inline const QKeySequence newWindowShortcut { Qt::CTRL | Qt::SHIFT | Qt::Key_N };

    std::function<void()> newWindowAction;
    std::function<void(const TailscaleSSHPresentedSession&)> openTerminalWindowAction;
    std::optional<TailscaleSSHPresentedSession> currentSession;
    std::optional<QList<TailscaleSSHPeerEntry>> quickConnectPeers;

    // The quick-connect peers without the focused window's own (same endpoint tag and
    // address), in their order.
    QList<TailscaleSSHPeerEntry> otherQuickConnectPeers() const;
    // Empties `fileMenu` and fills it; without a new-window action it stays empty.
    void build(QMenu* fileMenu) const;

private:
    static void quickConnect(std::function<void(const TailscaleSSHPresentedSession&)> open, TailscaleSSHPeerEntry entry);
};

} // namespace kelvra
