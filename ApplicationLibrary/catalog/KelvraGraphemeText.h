#pragma once
// Searching and splitting text by user-perceived characters (grapheme clusters): a separator
// only counts where it stands as a character of its own, not where a combining mark or a
// prepended sign fuses it with its neighbour.

#include <QString>
#include <QStringList>

namespace kelvra::KelvraGraphemeText {

// Whether a character boundary lies before position `index` (0 and the length always are).
bool isBoundary(const QString& text, qsizetype index);

// Index of the first / last `separator` that is a whole character, or -1.
qsizetype indexOf(const QString& text, QChar separator, qsizetype from = 0);
qsizetype lastIndexOf(const QString& text, QChar separator);

// Splits at every whole-character `separator`, dropping empty pieces.
QStringList splitSkippingEmpty(const QString& text, QChar separator);

// Splits at most `maxSplits` times, dropping empty pieces; an empty piece does not use up a
// split, so "=a=b" split once at "=" gives "a" and "b".
QStringList splitSkippingEmpty(const QString& text, QChar separator, int maxSplits);

} // namespace kelvra::KelvraGraphemeText
