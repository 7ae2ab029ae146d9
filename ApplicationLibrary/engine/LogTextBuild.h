#pragma once
// The styled text of log lines, made off the main thread as plain data: the text (lines
// joined by line feeds) with its format ranges, and each line's length. Colours come from
// the lines' colour codes, raised to a contrast of 4.5 against the background; occurrences
// of the search text get the highlight. Bold, italic and underline do not reach the view.

#include "Library/tunnel/LogBuffer.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <utility>

#include <atomic>
#include <memory>
#include <optional>

namespace kelvra {

struct LogTextBuild {
    QString text;
    // The colour of text outside every run.
    QColor plainColor;
    // Runs of another colour, in order and never overlapping; the line feeds between lines
    // are in none. Everything else is plain, so a line that is mostly plain costs one piece
    // of plain text and one coloured run, not a run per piece.
    QList<QTextLayout::FormatRange> runs;
    // Search hits (start, length) in `text`.
    QList<std::pair<int, int>> highlights;
    QList<int> lineLengths;

    static constexpr double minimumContrast = 4.5;
    static constexpr int cancellationInterval = 50;

    // The highlight of search hits, the same in light and dark palettes.
    static QColor highlightColor();

    // Lines from `startIndex` on; none when `cancelled` became true on the way.
    static std::optional<LogTextBuild> make(const QList<LogEntry>& logs, int startIndex, const QFont& font,
                                            const QColor& textColor, const QColor& background, const QString& searchText,
                                            const std::shared_ptr<std::atomic_bool>& cancelled);
    // Where `searchText` occurs in `text`, left to right, never overlapping (UTF-16 units).
    static QList<std::pair<int, int>> occurrences(const QString& text, const QString& searchText);
};

} // namespace kelvra
