/*
 * Maps stable line numbers onto two stores: a number less the scrollback's first number is an
 * index that runs through the scrollback and then through the screen's rows. text() fetches its
 * lines through that mapping, while wordAt() and lineText() work on a line the caller already
 * holds. Cells of width 0 add no text, yet count as part of a word. Both stores are kept by
 * reference and must outlive this object.
 */
#include "GhosttyTerminal/TerminalLines.h"

#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"

#include <QStringList>

#include <algorithm>
#include <string>

namespace kelvra {

namespace {

QString cellText(const TerminalLine& line, int column)
{
    const std::u32string chars = line.characters(column);
    return chars.empty() ? QStringLiteral(" ") : QString::fromUcs4(chars.data(), qsizetype(chars.size()));
}

} // namespace

TerminalLines::TerminalLines(const TerminalScrollback& scrollback, const TerminalScreen& screen)
    : m_scrollback(scrollback)
    , m_screen(screen)
{
}

int TerminalLines::rows() const
{
    return m_screen.rows();
}

int TerminalLines::columns() const
{
    return m_screen.columns();
}

qint64 TerminalLines::firstNumber() const
{
    return m_scrollback.firstNumber();
}

int TerminalLines::scrollbackSize() const
{
    return m_scrollback.size();
}

qint64 TerminalLines::firstScreenLine() const
{
    return m_scrollback.firstNumber() + m_scrollback.size();
}

TerminalLine TerminalLines::line(qint64 number) const
{
    // With first number 100, 50 scrollback lines and 24 rows, number 149 is the last scrollback
    // line, 150 is screen row 0, and 174 is past the end and gives an empty line.
    const qint64 index = number - m_scrollback.firstNumber();
    if (index < 0) {
        return {};
    }
    if (index < m_scrollback.size()) {
        return m_scrollback.line(int(index));
    }
    const qint64 row = index - m_scrollback.size();
    return row < m_screen.rows() ? m_screen.line(int(row)) : TerminalLine {};
}

bool TerminalLines::isWordCharacter(char32_t ch)
{
    if (ch == 0 || ch == U' ' || ch == U'\t') {
        return false;
    }
    // Slash, dot, colon and hyphen are not listed, so a path such as /usr/lib-1.2 counts as one
    // word.
    static const std::u32string separators = U"\"'`()[]{}<>|;,";
    return separators.find(ch) == std::u32string::npos;
}

QString TerminalLines::lineText(const TerminalLine& line, int columns, std::vector<int>* columnOfIndex)
{
    QString text;
    for (int column = 0; column < columns; ++column) {
        if (line.at(column).width == 0) {
            continue;
        }
        const QString piece = cellText(line, column);
        if (columnOfIndex) {
            // A cell whose text takes several UTF-16 units adds its column once for each, so an
            // index into the text is also an index into this vector, provided the caller passed it
            // empty.
            columnOfIndex->insert(columnOfIndex->end(), size_t(piece.size()), column);
        }
        text += piece;
    }
    return text;
}

QString TerminalLines::text(TerminalPosition start, TerminalPosition end) const
{
    QStringList lines;
    // The caller puts the positions in order: a start line after the end line gives an empty
    // string.
    for (qint64 number = start.line; number <= end.line; ++number) {
        const TerminalLine current = line(number);
        const int from = number == start.line ? start.column : 0;
        const int to = number == end.line ? end.column + 1 : columns();
        QString text;
        for (int column = from; column < to; ++column) {
            if (current.at(column).width != 0) {
                text += cellText(current, column);
            }
        }
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

std::pair<int, int> TerminalLines::wordAt(const TerminalLine& line, int column) const
{
    // A cell of width 0 reads as a letter, so the walk in either direction does not stop at it.
    const auto charAt = [&](int c) { return line.at(c).width == 0 ? U'x' : line.at(c).ch; };
    if (!isWordCharacter(charAt(column))) {
        return { column, column };
    }
    int start = column;
    int end = column;
    while (start > 0 && isWordCharacter(charAt(start - 1))) {
        --start;
    }
    while (end + 1 < columns() && isWordCharacter(charAt(end + 1))) {
        ++end;
    }
    return { start, end };
}

quint32 TerminalLines::offsetOf(TerminalPosition position) const
{
    // A line that has left the scrollback counts as the first one, with its column kept. With 80
    // columns, column 5 of the third line gives 2 * 80 + 5 = 165; the 64-bit product is capped at
    // the largest quint32 instead of wrapping.
    const qint64 index = std::max<qint64>(0, position.line - m_scrollback.firstNumber());
    return quint32(std::min<qint64>(index * columns() + position.column, 0xffffffffLL));
}

} // namespace kelvra
