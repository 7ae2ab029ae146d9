#pragma once
// The other end of one terminal and the bytes bound for it: an in-memory host session (its
// receive callbacks) or a shell in a pseudo-terminal run by the kit. It collects libvterm's
// output (replies, keys, mouse reports) and typed text until the next flush, and keeps that
// nothing more goes out once input stopped (the program ended). Main thread, except the
// shell's output and exit, which the shell reports on its reader thread.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vterm.h>

#include <functional>
#include <memory>

namespace kelvra {

class TerminalPseudoTerminal;

class TerminalHostOutput {
public:
    explicit TerminalHostOutput(const TerminalKitSurfaceConfig& config);
    ~TerminalHostOutput();
    TerminalHostOutput(const TerminalHostOutput&) = delete;
    TerminalHostOutput& operator=(const TerminalHostOutput&) = delete;

    // Routes libvterm's output here.
    void attach(VTerm* vterm);
    // For a surface that runs its own program: starts the configured shell in a terminal of
    // `columns` x `rows`; input stops when it cannot start. `onOutput` and `onEnded` run on
    // the shell's reader thread.
    void startShell(const TerminalKitSurfaceConfig& config, int columns, int rows,
        std::function<void(QByteArrayView)> onOutput, std::function<void()> onEnded);
    bool isInMemory() const { return m_inMemory; }

    void append(QByteArrayView bytes);
    // What `produce` makes libvterm write, kept apart from the bytes bound for the host.
    QByteArray capture(const std::function<void()>& produce);
    // Hands the collected bytes on; true when the terminal could not take them all.
    bool flush();

    // The grid changed (`gridChanged`) or only the pixel size did.
    void resized(bool gridChanged, quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels);

    bool inputStopped() const { return m_inputStopped; }
    void stopInput() { m_inputStopped = true; }
    // Hangs up the shell.
    void stop();

private:
    void vtermOutput(const char* bytes, size_t length);

    const bool m_inMemory;
    void* const m_receiveUserdata;
    void (*const m_receiveBuffer)(void*, const quint8*, size_t);
    void (*const m_receiveResize)(void*, quint16, quint16, quint32, quint32);
    std::unique_ptr<TerminalPseudoTerminal> m_shell;
    QByteArray m_pending;
    QByteArray* m_capture = nullptr;
    bool m_inputStopped = false;
};

} // namespace kelvra
