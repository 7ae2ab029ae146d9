/*
 * Turns values into the short text forms that debug-log lines are made of. Content typed or
 * received has two entry points, payloadPreview and payloadText, which read one process-wide flag
 * and give either the escaped content or only its size. The functions they call for the content,
 * dataPreview and quoted, do not look at the flag themselves, so a caller that uses them directly
 * shows the data. The other functions depend on their arguments alone.
 */
#include "GhosttyTerminal/TerminalDebugText.h"

#include <QStringList>

#include <atomic>
#include <charconv>

namespace kelvra::TerminalDebugText {

namespace {

void appendEscaped(QString& out, char32_t scalar)
{
    switch (scalar) {
    case U'\t':
        out += QLatin1String("\\t");
        return;
    case U'\n':
        out += QLatin1String("\\n");
        return;
    case U'\r':
        out += QLatin1String("\\r");
        return;
    case 27:
        out += QLatin1String("\\e");
        return;
    default:
        break;
    }
    if (scalar < 32 || scalar == 127) {
        out += QString::asprintf("\\u{%02X}", unsigned(scalar));
    } else {
        out += QString::fromUcs4(&scalar, 1);
    }
}

} // namespace

QString escapedText(QStringView text, int limit)
{
    QString out;
    // One more than the limit, because the count drops before each scalar is added. With limit 2,
    // "abc" gives "ab..." while "ab" ends before the count reaches zero and gets no dots. A
    // negative limit counts as 0.
    int remaining = qMax(limit, 0) + 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (--remaining == 0) {
            out += QLatin1String("...");
            break;
        }
        char32_t scalar = text[i].unicode();
        // A surrogate pair is joined and counts once against the limit; the extra step of i skips
        // its second half. An unpaired half goes on as it is.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        appendEscaped(out, scalar);
    }
    return out;
}

QString quoted(QStringView text)
{
    return QLatin1Char('"') + escapedText(text, 96) + QLatin1Char('"');
}

QString dataPreview(QByteArrayView bytes, int limit)
{
    const qsizetype total = bytes.size();
    // The length is clamped to 0 and the total, since first requires a length within the view.
    const QByteArrayView prefix = bytes.first(qMin(total, qsizetype(qMax(limit, 0))));
    const QLatin1String cut(total > prefix.size() ? "..." : "");
    // Decoding yields at most one scalar per byte, so escapedText does not reach its own limit
    // here and cut is the only source of the dots. A character split by the cut shows as U+FFFD in
    // the text, while the hex part keeps its real bytes.
    return QLatin1String("bytes=") + QString::number(total) + QLatin1String(" utf8=\"")
        + escapedText(QString::fromUtf8(prefix), limit) + cut + QLatin1String("\" hex=") + hexBytes(prefix) + cut;
}

namespace {

std::atomic<bool>& payloadDataFlag()
{
    // Set up on first use, and only the exact value "1" turns it on. Later changes to the
    // environment have no effect; setShowsPayloadData does.
    static std::atomic<bool> flag(qEnvironmentVariable("KELVRA_TERMINAL_DEBUG_DATA") == QLatin1String("1"));
    return flag;
}

} // namespace

bool showsPayloadData()
{
    // Relaxed order is enough because the flag guards no other data.
    return payloadDataFlag().load(std::memory_order_relaxed);
}

void setShowsPayloadData(bool shows)
{
    payloadDataFlag().store(shows, std::memory_order_relaxed);
}

QString payloadPreview(QByteArrayView bytes)
{
    return showsPayloadData() ? dataPreview(bytes) : QLatin1String("bytes=") + QString::number(bytes.size());
}

QString payloadText(QStringView text)
{
    // The size is counted in UTF-8 bytes, not in UTF-16 units: a lone "é" gives "[2 bytes]".
    return showsPayloadData() ? quoted(text)
                              : QLatin1Char('[') + QString::number(text.toUtf8().size()) + QLatin1String(" bytes]");
}

QString hexBytes(QByteArrayView bytes)
{
    QStringList pairs;
    pairs.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xFF would widen to a negative number and print as
        // FFFFFFFF without the inner cast.
        pairs.append(QString::asprintf("%02X", unsigned(static_cast<unsigned char>(byte))));
    }
    return pairs.join(QLatin1Char(' '));
}

QString countsText(QStringView text)
{
    return QStringLiteral("bytes=%1 lines=%2").arg(text.toUtf8().size()).arg(lineFeedCount(text));
}

int lineFeedCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a\nb\r\nc" counts 1, as the second line feed follows a carriage return.
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r'))) {
            ++count;
        }
    }
    return count;
}

QString fixed(double value)
{
    return QString::asprintf("%.2f", value);
}

QString hex(qint64 value)
{
    // Negated as unsigned, because the lowest qint64 has no positive counterpart. For example,
    // -255 gives "-ff".
    return value < 0 ? QLatin1Char('-') + QString::number(-quint64(value), 16) : QString::number(value, 16);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString presence(bool hasSurface)
{
    return hasSurface ? QStringLiteral("set") : QStringLiteral("nil");
}

QString pointText(double x, double y)
{
    return fixed(x) + QLatin1Char('x') + fixed(y);
}

QString metricsText(quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels,
    quint32 cellWidthPixels, quint32 cellHeightPixels)
{
    return QStringLiteral("cols=%1 rows=%2 pixels=%3x%4 cell=%5x%6")
        .arg(columns)
        .arg(rows)
        .arg(widthPixels)
        .arg(heightPixels)
        .arg(cellWidthPixels)
        .arg(cellHeightPixels);
}

QString optionsText(bool inMemoryBackend, std::optional<float> fontSize, const std::optional<QString>& workingDirectory,
    bool splitContext)
{
    return QLatin1String("backend=") + QLatin1String(inMemoryBackend ? "in-memory" : "exec") + QLatin1String(" fontSize=")
        + (fontSize ? floatText(*fontSize) : QStringLiteral("nil")) + QLatin1String(" workingDirectory=")
        + workingDirectory.value_or(QStringLiteral("nil")) + QLatin1String(" context=")
        + QLatin1String(splitContext ? "split" : "window");
}

QString floatText(float value)
{
    // The shortest form of a float is far below 64 characters, so the error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // to_chars writes 14 as "14", which needs the added ".0". Forms with an exponent, infinities
    // and NaN stay as they are.
    const bool needsFraction = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))
        && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
    return needsFraction ? text + QLatin1String(".0") : text;
}

QString categoryName(TerminalDebugCategory category)
{
    // Matches single categories only: a combined set such as 5, or the empty set, gives "debug".
    switch (category.rawValue()) {
    case 1:
        return QStringLiteral("lifecycle");
    case 2:
        return QStringLiteral("metrics");
    case 4:
        return QStringLiteral("input");
    case 8:
        return QStringLiteral("output");
    case 16:
        return QStringLiteral("ime");
    case 32:
        return QStringLiteral("actions");
    case 64:
        return QStringLiteral("render");
    default:
        return QStringLiteral("debug");
    }
}

QString actionTagName(int tag)
{
    switch (tag) {
    case 33:
        return QStringLiteral("set_tab_title");
    case 47:
        return QStringLiteral("reload_config");
    // Other tags keep their number, so 5 gives "tag(5)".
    default:
        return QLatin1String("tag(") + QString::number(tag) + QLatin1Char(')');
    }
}

QString keyActionName(int action)
{
    switch (action) {
    case 0:
        return QStringLiteral("release");
    case 1:
        return QStringLiteral("press");
    case 2:
        return QStringLiteral("repeat");
    default:
        return QLatin1String("unknown(") + QString::number(action) + QLatin1Char(')');
    }
}

QString mouseStateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("release");
    case 1:
        return QStringLiteral("press");
    default:
        return QLatin1String("unknown(") + QString::number(state) + QLatin1Char(')');
    }
}

} // namespace kelvra::TerminalDebugText
