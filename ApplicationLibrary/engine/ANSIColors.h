#pragma once
// The engine's log lines carry terminal colour codes (select-graphic-rendition sequences
// ESC [ … m). parse() strips those sequences and keeps what they ask for as runs over the
// stripped text: a colour, bold or italic, underline. Every other escape sequence stays in
// the text as it came. Results are cached per raw line (3000 lines) so a line shown again
// after a new search or a palette change is not parsed again. Any thread.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelvra {

// What one sequence asks for; codes 1 and 3 write the same font slot, so the later wins.
struct AnsiStyle {
    enum class Font { regular, bold, italic };

    Font font = Font::regular;
    bool underline = false;
    std::optional<QColor> color;

    bool operator==(const AnsiStyle&) const = default;
};

// A style over [start, start + length) of the stripped text, in UTF-16 units.
struct AnsiRun {
    int start = 0;
    int length = 0;
    AnsiStyle style;

    bool operator==(const AnsiRun&) const = default;
};

// One parsed line: the text without its colour sequences and the styled runs, in order and
// never overlapping. Text outside every run carries no style.
struct AnsiStyledLine {
    QString text;
    QList<AnsiRun> runs;

    bool operator==(const AnsiStyledLine&) const = default;
};

namespace ANSIColors {

constexpr int cacheLimit = 3000;

AnsiStyledLine parse(const QString& line);
// The style of one matched sequence (escape character and "[" included, "m" last); none
// means reset. A "0" anywhere resets the whole sequence; unknown codes are ignored, and a
// sequence of only unknown codes resets too.
std::optional<AnsiStyle> attributes(QStringView sequence);
void clearCache();

// The colours of codes 31 to 37 and the 6x6x6 cube of 38 to 125, in sRGB.
QColor basicColor(int code);
QColor cubeColor(int number);

} // namespace ANSIColors

} // namespace kelvra
