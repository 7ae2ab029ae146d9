#include "ApplicationLibrary/catalog/KelvraGraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <vector>

namespace kelvra::KelvraGraphemeText {
namespace {

// In ASCII text every code unit is a character of its own except a line feed after a
// carriage return (the rules that join characters need marks, joiners or prepended signs,
// none of them ASCII), so links, nearly always ASCII, need no boundary finder.
bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiBoundary(const QString& text, qsizetype index)
{
    return index <= 0 || index >= text.size() || text[index - 1] != QLatin1Char('\r') || text[index] != QLatin1Char('\n');
}

// Positions of every `separator` that is a character of its own, in text order.
std::vector<qsizetype> separatorPositions(const QString& text, QChar separator)
{
    std::vector<qsizetype> positions;
    if (!text.contains(separator)) {
        return positions;
    }
    if (isAscii(text)) {
        for (qsizetype i = text.indexOf(separator); i >= 0; i = text.indexOf(separator, i + 1)) {
            if (isAsciiBoundary(text, i) && isAsciiBoundary(text, i + 1)) {
                positions.push_back(i);
            }
        }
        return positions;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    auto boundaryAt = [&finder](qsizetype index) {
        finder.setPosition(index);
        return finder.isAtBoundary();
    };
    for (qsizetype i = text.indexOf(separator); i >= 0; i = text.indexOf(separator, i + 1)) {
        if (boundaryAt(i) && boundaryAt(i + 1)) {
            positions.push_back(i);
        }
    }
    return positions;
}

} // namespace

bool isBoundary(const QString& text, qsizetype index)
{
    if (index <= 0 || index >= text.size()) {
        return true;
    }
    if (isAscii(text)) {
        return isAsciiBoundary(text, index);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    return finder.isAtBoundary();
}

qsizetype indexOf(const QString& text, QChar separator, qsizetype from)
{
    for (qsizetype position : separatorPositions(text, separator)) {
        if (position >= from) {
            return position;
        }
    }
    return -1;
}

qsizetype lastIndexOf(const QString& text, QChar separator)
{
    const auto positions = separatorPositions(text, separator);
    return positions.empty() ? -1 : positions.back();
}

QStringList splitSkippingEmpty(const QString& text, QChar separator)
{
    return splitSkippingEmpty(text, separator, -1);
}

QStringList splitSkippingEmpty(const QString& text, QChar separator, int maxSplits)
{
    QStringList pieces;
    qsizetype start = 0;
    int splits = 0;
    for (qsizetype position : separatorPositions(text, separator)) {
        if (maxSplits >= 0 && splits == maxSplits) {
            break;
        }
        if (position > start) {
            pieces.append(text.mid(start, position - start));
            ++splits;
        }
        start = position + 1;
    }
    if (start < text.size()) {
        pieces.append(text.mid(start));
    }
    return pieces;
}

} // namespace kelvra::KelvraGraphemeText
