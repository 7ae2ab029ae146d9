/*
 * Turns a line into a string with a column for each UTF-16 unit, matches URLs in the string, trims
 * their ends and maps the rest back to columns to compare with the position.
 */
#include "GhosttyTerminal/TerminalLinkFinder.h"

#include "GhosttyTerminal/TerminalLines.h"

#include <QRegularExpression>

#include <vector>

namespace kelvra {

std::optional<TerminalLink> TerminalLinkFinder::linkAt(const TerminalLine& line, int columns, TerminalPosition position)
{
    static const QRegularExpression pattern(QStringLiteral("(?:https?://|mailto:)[^\\s<>\"'`\\x{0}-\\x{1f}]+"));
    std::vector<int> columnOf;
    const QString text = TerminalLines::lineText(line, columns, &columnOf);
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString url = match.captured(0);
        while (!url.isEmpty() && QStringLiteral(".,;:!?").contains(url.back())) {
            url.chop(1);
        }
        // Balanced parentheses belong to the URL: a tail of a_(b) stays whole, while a_b) loses
        // its last character.
        while (url.endsWith(QLatin1Char(')')) && url.count(QLatin1Char('(')) < url.count(QLatin1Char(')'))) {
            url.chop(1);
        }
        // Nothing but a scheme.
        if (url.size() <= 7) {
            continue;
        }
        const int start = columnOf[size_t(match.capturedStart(0))];
        // Only the end was trimmed, so the match's start still holds. String indexes and columns
        // can differ, hence the lookup of the last kept unit; adding 1 makes the end exclusive.
        const int end = columnOf[size_t(match.capturedStart(0) + url.size() - 1)] + 1;
        if (position.column >= start && position.column < end) {
            return TerminalLink { position.line, start, end, url };
        }
    }
    return std::nullopt;
}

} // namespace kelvra
