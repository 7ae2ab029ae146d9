#pragma once
// The lines of one terminal read as one text: the scrollback followed by the screen, each
// line by its stable number. Answers lines, the text between two cells, the word around a
// cell and a cell's offset in the whole text. Reads only; main thread.

#include "GhosttyTerminal/TerminalLine.h"
#include "GhosttyTerminal/TerminalPosition.h"

#include <QString>

#include <utility>
#include <vector>

namespace kelvra {

class TerminalScreen;
class TerminalScrollback;

class TerminalLines {
public:
    TerminalLines(const TerminalScrollback& scrollback, const TerminalScreen& screen);

    int rows() const;
    int columns() const;
    qint64 firstNumber() const;
    int scrollbackSize() const;
    // The number of the screen's top line.
    qint64 firstScreenLine() const;
    // Empty beyond the scrollback and the screen.
    TerminalLine line(qint64 number) const;

    // The text from `start` to `end`, both included, lines joined by newlines, trailing
    // blanks of each line dropped.
    QString text(TerminalPosition start, TerminalPosition end) const;
    // The first and last column of the word around `column`; the column twice when it holds
    // no word character.
    std::pair<int, int> wordAt(const TerminalLine& line, int column) const;
    // The cell's place in the whole text, `columns()` cells a line.
    quint32 offsetOf(TerminalPosition position) const;

    static bool isWordCharacter(char32_t ch);
    // The line's text over `columns` cells (a blank cell is a space); `columnOfIndex`, when
    // given, receives the column of each UTF-16 unit.
    static QString lineText(const TerminalLine& line, int columns, std::vector<int>* columnOfIndex = nullptr);

private:
    const TerminalScrollback& m_scrollback;
    const TerminalScreen& m_screen;
};

} // namespace kelvra
