/*
 * Turns a raw log line into its text without colour sequences plus styled runs over that text.
 * parse() looks in a shared cache first; on a miss compute() finds the sequences, cuts them out
 * and asks attributes() for the style each one starts. Access to the cache holds its mutex, while
 * the parsing runs outside the lock. Two threads may therefore compute the same line at once, and
 * the later store replaces an equal entry.
 */
#include "ApplicationLibrary/engine/ANSIColors.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace kelvra::ANSIColors {

namespace {

// ASCII digits only: a sequence with other digits is not one the engine writes.
const QRegularExpression& sequencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\x1b\\[[;0-9]*m"));
    return pattern;
}

struct LineCache {
    QMutex mutex;
    QCache<QString, AnsiStyledLine> lines{cacheLimit};
};

LineCache& lineCache()
{
    static LineCache cache;
    return cache;
}

std::optional<AnsiStyledLine> cached(const QString& line)
{
    LineCache& cache = lineCache();
    QMutexLocker lock(&cache.mutex);
    if (const AnsiStyledLine* hit = cache.lines.object(line)) {
        // Copied while the lock is held: the cache owns the object and may delete it when another
        // thread inserts.
        return *hit;
    }
    return std::nullopt;
}

void store(const QString& line, const AnsiStyledLine& styled)
{
    LineCache& cache = lineCache();
    QMutexLocker lock(&cache.mutex);
    // The cache takes ownership of the copy. With the default cost of 1 per entry cacheLimit
    // counts lines, and the least recently used go first.
    cache.lines.insert(line, new AnsiStyledLine(styled));
}

// Digits only, as the sequence pattern allows; "031" reads 31 but is no exact code.
std::optional<int> number(QStringView piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    // A piece too large for an int gives none, so attributes() ignores it like an unknown code.
    return ok ? std::optional<int>(value) : std::nullopt;
}

void addRun(AnsiStyledLine& result, const std::optional<AnsiStyle>& style, int begin, int end)
{
    end = std::min(end, int(result.text.size()));
    // Drops empty runs, such as the one between two adjacent sequences.
    if (style && begin < end) {
        result.runs.append(AnsiRun{begin, end - begin, *style});
    }
}

AnsiStyledLine compute(const QString& line)
{
    AnsiStyledLine result;
    QList<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = sequencePattern().globalMatch(line); it.hasNext();) {
        matches.append(it.next());
    }
    if (matches.isEmpty()) {
        result.text = line;
        return result;
    }
    result.text = line;
    // From the last match to the first, so that the offsets of the earlier ones stay valid.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        result.text.remove(matches[i].capturedStart(), matches[i].capturedLength());
    }
    std::optional<AnsiStyle> current;
    int begin = 0;
    int removed = 0;
    for (const QRegularExpressionMatch& match : matches) {
        // Match offsets count in the raw line, runs in the stripped one. With "red" between
        // ESC[31m and ESC[0m the second match starts at 8; less the 5 units already removed that
        // is 3, so the run covers 0 to 3.
        const int position = int(match.capturedStart()) - removed;
        addRun(result, current, begin, position);
        // A new sequence replaces the style whole: colour after bold is colour alone.
        current = attributes(match.capturedView());
        removed += int(match.capturedLength());
        begin = position;
    }
    addRun(result, current, begin, int(result.text.size()));
    return result;
}

} // namespace

QColor basicColor(int code)
{
    switch (code) {
    case 31: return QColor::fromRgbF(1.0f, 0.13f, 0.35f);
    case 32: return QColor::fromRgbF(0.18f, 0.8f, 0.44f);
    case 33: return QColor::fromRgbF(0.9f, 0.9f, 0.0f);
    case 34: return QColor::fromRgbF(0.2f, 0.6f, 0.86f);
    case 35: return QColor::fromRgbF(0.61f, 0.35f, 0.71f);
    case 36: return QColor::fromRgbF(0.36f, 0.68f, 0.89f);
    case 37: return QColor::fromRgbF(0.93f, 0.94f, 0.95f);
    default: return QColor(Qt::black);
    }
}

QColor cubeColor(int number)
{
    const int i = number == 125 ? 0 : number;
    // Each step from 0 to 5 is worth 51. Code 38 gives the steps 1, 0 and 2, so the channels are
    // 51, 0 and 102 of 255; 125 is taken as 0, which is black.
    const auto channel = [](int step) { return float(step * 51) / 255.0f; };
    return QColor::fromRgbF(channel(i / 36), channel((i % 36) / 6), channel(i % 6));
}

std::optional<AnsiStyle> attributes(QStringView sequence)
{
    if (sequence.size() < 3) {
        return std::nullopt;
    }
    const QStringView codes = sequence.mid(2, sequence.size() - 3);
    AnsiStyle style;
    bool set = false;
    bool anyPiece = false;
    for (QStringView piece : codes.tokenize(u';', Qt::SkipEmptyParts)) {
        anyPiece = true;
        if (piece == u"0") {
            return std::nullopt;
        }
        if (piece == u"1") {
            style.font = AnsiStyle::Font::bold;
        } else if (piece == u"3") {
            style.font = AnsiStyle::Font::italic;
        } else if (piece == u"4") {
            style.underline = true;
        } else if (piece == u"30") {
            style.color = QColor(Qt::black);
        } else if (piece.size() == 2 && piece[0] == u'3' && piece[1] >= u'1' && piece[1] <= u'7') {
            style.color = basicColor(piece.toInt());
        } else if (const std::optional<int> value = number(piece); value && *value >= 38 && *value <= 125) {
            style.color = cubeColor(*value);
        } else {
            // An ignored code leaves "set" as it is: "5" alone resets, while "5;1" is bold.
            continue;
        }
        set = true;
    }
    if (!anyPiece || !set) {
        return std::nullopt;
    }
    return style;
}

AnsiStyledLine parse(const QString& line)
{
    if (std::optional<AnsiStyledLine> hit = cached(line)) {
        return *std::move(hit);
    }
    AnsiStyledLine result = compute(line);
    store(line, result);
    return result;
}

void clearCache()
{
    LineCache& cache = lineCache();
    QMutexLocker lock(&cache.mutex);
    cache.lines.clear();
}

} // namespace kelvra::ANSIColors
