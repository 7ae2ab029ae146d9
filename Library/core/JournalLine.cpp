/*
 * Shortens an overlong journal line so that text and marker together stay within the limit.
 */
#include "Library/core/JournalLine.h"

namespace kelvra::JournalLine {

QString capped(const QString& line)
{
    if (line.size() <= maximumLength) {
        return line;
    }
    // 4096 - 8 leaves 4088 characters, or 4087 if the cut would split a surrogate pair.
    qsizetype kept = maximumLength - cutMarker.size();
    if (line.at(kept - 1).isHighSurrogate()) {
        --kept;
    }
    return line.left(kept) + cutMarker;
}

} // namespace kelvra::JournalLine
