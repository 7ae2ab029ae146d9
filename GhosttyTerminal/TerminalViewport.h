#pragma once
// What one terminal shows of its lines and what of that must be drawn again: how far the
// view is scrolled back into the scrollback, the rows changed since the last draw, and the
// frame they are drawn into. While the user reads back, the view stays on the same lines as
// output goes on. Main thread only.

#include <QImage>

#include <vector>

namespace kelvra {

class TerminalViewport {
public:
    // Lines scrolled back from the bottom; 0 shows the screen.
    int offset() const { return m_offset; }
    // The number of the top line shown, the screen's top line being `firstScreenLine`.
    qint64 topLine(qint64 firstScreenLine) const { return firstScreenLine - m_offset; }

    void setRows(int rows);
    // Marks the view row that shows screen row `screenRow`; nothing when it is out of view.
    void markScreenRow(int screenRow);
    void markAll() { m_allDirty = true; }

    // Scrolls `lines` back (negative: forward), at most `limit` lines back; answers whether
    // the view moved, all of it then to be drawn.
    bool scroll(int lines, int limit);
    // Back to the screen; answers whether the view moved.
    bool toBottom() { return scroll(-m_offset, m_offset); }
    // A line went into the scrollback, which now holds `scrollbackSize`.
    void linePushed(int scrollbackSize);
    void clamp(int limit);

    // The frame, `width` x `height` pixels; none for an empty or huge size.
    void setFrameSize(quint32 width, quint32 height);
    QImage& frame() { return m_frame; }
    const QImage& frame() const { return m_frame; }

    // Drawing: whether everything is to be drawn (every row is then marked), whether a row
    // is to be drawn (unmarking it), and the end of a draw.
    bool beginDraw();
    bool takeRow(int row);
    void endDraw() { m_allDirty = false; }
    // Whether a row drawn since everything was last drawn holds blinking text (the blink
    // then redraws everything, else only the cursor's row).
    bool hasBlinkText() const { return m_hasBlinkText; }
    void noteBlinkText() { m_hasBlinkText = true; }

private:
    int m_offset = 0;
    std::vector<bool> m_dirtyRows;
    bool m_allDirty = true;
    bool m_hasBlinkText = false;
    QImage m_frame;
};

} // namespace kelvra
