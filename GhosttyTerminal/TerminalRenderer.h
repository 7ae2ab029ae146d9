#pragma once
// Draws terminal lines into a frame with QPainter: cells from the font's metrics at the
// configured size and scale, every attribute the screen keeps (concealed text not at all),
// 256 and true colours, wide cells, selection colours, the minimum contrast and the
// background opacity; then the cursor and the input method's preedit. Main thread only.

#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalLine.h"

#include <QFont>
#include <QPainter>

#include <array>

namespace kelvra {

class TerminalRenderer {
public:
    struct CellMetrics {
        int width = 8;
        int height = 16;
        int ascent = 12;
        friend bool operator==(const CellMetrics&, const CellMetrics&) = default;
    };

    // The columns [start, end) of a row that are selected.
    struct RowSelection {
        int start = 0;
        int end = 0;
    };

    enum class CursorShape { block, bar, underline, hollow };

    // Sets fonts and colours; answers whether the cell size changed.
    bool configure(const TerminalKitSettings& settings, double fontSize, double scale);
    const CellMetrics& cell() const { return m_cell; }
    const TerminalKitSettings& settings() const { return m_settings; }

    // The colour behind every cell that has no colour of its own (opacity applied).
    QColor defaultBackground() const;
    // Draws one row of `columns` cells whose top-left corner is at `origin`.
    void drawRow(QPainter& painter, QPoint origin, const TerminalLine& line, int columns, RowSelection selection,
        bool blinkVisible) const;
    // The cursor over the cell `column` of `line`, whose top-left corner is at `origin`.
    void drawCursor(QPainter& painter, QPoint origin, const TerminalLine& line, int column, CursorShape shape) const;
    // Composing text of an input method at `origin`, underlined.
    void drawPreedit(QPainter& painter, QPoint origin, const QString& text) const;

    // The width in cells of a character as a terminal lays it out (0, 1 or 2).
    static int characterWidth(char32_t ch);

private:
    struct Style {
        QColor foreground;
        QColor background;
        quint16 attributes = 0;
        bool operator==(const Style&) const = default;
    };

    Style styleOf(const TerminalCell& cell, bool selected, bool blinkVisible) const;
    QColor color(const VTermColor& color, bool foreground) const;
    const QFont& fontFor(quint16 attributes) const;
    void drawDecorations(QPainter& painter, QRectF span, const Style& style) const;
    // A run of one-cell characters of the primary font, drawn at once.
    void drawRun(QPainter& painter, QPointF origin, const QString& text, const Style& style, int cells) const;
    // One character (maybe wide, maybe from a fallback font) centred on its cells.
    void drawCharacter(QPainter& painter, QPointF origin, const QString& text, const Style& style, int cells) const;

    TerminalKitSettings m_settings;
    std::array<QFont, 4> m_fonts;
    CellMetrics m_cell;
    double m_scale = 1;
    double m_lineWidth = 1;
    double m_underlineOffset = 2;
    double m_strikeOffset = 5;
};

} // namespace kelvra
