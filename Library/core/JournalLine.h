#pragma once
// The length limit of one journal line, shared by the application's and the tunnel's
// journals: a longer line keeps its beginning and ends with a marker, so one huge message
// cannot grow every rewrite of a journal file.

#include <QString>

namespace kelvra::JournalLine {

inline constexpr qsizetype maximumLength = 4096;
inline const QString cutMarker = QStringLiteral("...[cut]");

// `line` itself when it fits; else its first characters (never half a surrogate pair) and
// cutMarker, maximumLength characters at most.
QString capped(const QString& line);

} // namespace kelvra::JournalLine
