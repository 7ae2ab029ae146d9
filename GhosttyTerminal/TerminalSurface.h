#pragma once
// One live kit surface as its users see it: text, preedit and binding-action input, and the
// selection and word-under-pointer reads. Only the surface coordinator makes one and frees
// the kit surface behind it; a holder that finds no handle treats the surface as gone.
// Main thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QString>

#include <optional>

namespace kelvra {

class TerminalKit;

class TerminalSurface {
public:
    struct SelectionText {
        QString text;
        quint32 offsetStart = 0;
        quint32 offsetLength = 0;
        friend bool operator==(const SelectionText&, const SelectionText&) = default;
    };

    struct QuicklookWordResult {
        QString word;
        quint32 offsetStart = 0;
        quint32 offsetLength = 0;
        double pointX = 0;
        double pointY = 0;
        friend bool operator==(const QuicklookWordResult&, const QuicklookWordResult&) = default;
    };

    TerminalSurface(TerminalKit& kit, TerminalKitSurface surface) : m_kit(kit), m_surface(surface) { }
    TerminalSurface(const TerminalSurface&) = delete;
    TerminalSurface& operator=(const TerminalSurface&) = delete;

    TerminalKit& kit() const { return m_kit; }
    TerminalKitSurface surface() const { return m_surface; }
    bool hasBeenFreed() const { return m_hasBeenFreed; }

    bool performBindingAction(const QString& action);
    bool sendText(const QString& text);
    void sendPreedit(const QString& text);
    std::optional<SelectionText> readSelection();
    std::optional<QuicklookWordResult> quicklookWord();
    bool selectionContainsQuicklookWord();

    // The coordinator's tear-down: marks the surface freed and hands back the handle to free
    // (null when there is nothing to free).
    TerminalKitSurface takeForFree();

private:
    TerminalKit& m_kit;
    TerminalKitSurface m_surface = nullptr;
    bool m_hasBeenFreed = false;
};

} // namespace kelvra
