/*
 * Converts a stretch of log lines into one string plus position ranges for colours and search
 * hits, touching no widget so that it can run on a worker thread. Each message is parsed for its
 * colour codes, freed of characters the document reserves and appended; its ranges are then
 * shifted from places in the line to places in the whole text. Adjusted colours are cached for the
 * length of one build, so parallel builds share no cache.
 */
#include "ApplicationLibrary/engine/LogTextBuild.h"

#include "ApplicationLibrary/engine/ANSIColors.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"

#include <QHash>

#include <algorithm>

namespace kelvra {

namespace {

// Characters a text document would take for frame marks; shown as the replacement
// character so a strange line stays one line of the same length.
QString displayable(QString text)
{
    // One UTF-16 unit replaces one, so colour runs parsed from the same text still fit.
    for (QChar& c : text) {
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 || c.unicode() == 0xFDEF || c.unicode() == 0xFFFC) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// Caches the contrast result by colour alone, which holds only because the background is fixed for
// the life of an instance.
class ColorAdjuster {
public:
    explicit ColorAdjuster(QColor background) : m_background(std::move(background)) {}

    QColor operator()(const QColor& color)
    {
        const QRgb key = color.rgba();
        auto it = m_adjusted.constFind(key);
        if (it == m_adjusted.constEnd()) {
            it = m_adjusted.insert(key, ColorContrast::adjustedForContrast(color, m_background, LogTextBuild::minimumContrast));
        }
        return *it;
    }

private:
    QColor m_background;
    QHash<QRgb, QColor> m_adjusted;
};

// The font is the document's own; a run carries its colour only, which keeps formats small.
QTextCharFormat foreground(const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

} // namespace

QColor LogTextBuild::highlightColor()
{
    return QColor(255, 204, 0);
}

QList<std::pair<int, int>> LogTextBuild::occurrences(const QString& text, const QString& searchText)
{
    QList<std::pair<int, int>> found;
    if (searchText.isEmpty()) {
        return found;
    }
    // Hits keep their place in the shown text; a decomposed spelling is tried as well.
    QStringList needles{searchText};
    for (const QString& form : {searchText.normalized(QString::NormalizationForm_C), searchText.normalized(QString::NormalizationForm_D)}) {
        if (!needles.contains(form)) {
            needles.append(form);
        }
    }
    for (const QString& needle : std::as_const(needles)) {
        qsizetype from = 0;
        // Searching on from the end of a hit keeps the hits of one needle apart: "aa" in "aaaa"
        // gives (0,2) and (2,2), not (1,2). Upper and lower case differ.
        while ((from = text.indexOf(needle, from)) >= 0) {
            found.append({int(from), int(needle.size())});
            from += needle.size();
        }
    }
    // Each needle adds its hits in a pass of its own, so the order by position has to be restored.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<LogTextBuild> LogTextBuild::make(const QList<LogEntry>& logs, int startIndex, const QFont&,
                                               const QColor& textColor, const QColor& background,
                                               const QString& searchText, const std::shared_ptr<std::atomic_bool>& cancelled)
{
    LogTextBuild build;
    ColorAdjuster adjust(background);
    build.plainColor = adjust(textColor);
    std::optional<QColor> lastColor;
    QTextCharFormat lastFormat;
    for (qsizetype i = startIndex; i < logs.size(); ++i) {
        const qsizetype j = i - startIndex;
        // j counts from startIndex, so the flag is read before the first line and then every 50
        // lines; with a null flag the build runs to its end.
        if (j % cancellationInterval == 0 && cancelled && cancelled->load()) {
            return std::nullopt;
        }
        const AnsiStyledLine styled = ANSIColors::parse(logs[i].message);
        const QString plain = displayable(styled.text);
        // The first line gets no line feed even if it continues older text; LogTextView::apply
        // puts that one in.
        if (j >= 1) {
            build.text += QLatin1Char('\n');
        }
        // Offset of this line in the whole text: after "ab", the line "cde" starts at 3, so a hit
        // on "d" at 1 is stored as 4.
        const int lineStart = int(build.text.size());
        build.text += plain;
        build.lineLengths.append(int(plain.size()));
        for (const AnsiRun& run : styled.runs) {
            if (!run.style.color) {
                continue;
            }
            const QColor color = adjust(*run.style.color);
            // A run that comes out in the plain colour is dropped, since text outside the runs is
            // drawn in it anyway.
            if (color == build.plainColor) {
                continue;
            }
            // Formats are shared values: one per colour keeps the document's format table short.
            if (lastColor != color) {
                lastColor = color;
                lastFormat = foreground(color);
            }
            build.runs.append({lineStart + run.start, run.length, lastFormat});
        }
        for (const auto& [start, length] : occurrences(plain, searchText)) {
            build.highlights.append({lineStart + start, length});
        }
    }
    return build;
}

} // namespace kelvra
