#include "GhosttyTerminal/TerminalCustomConfiguration.h"

#include <QStringView>

namespace kelvra::TerminalCustomConfiguration {

namespace {

// A carriage return counts as a blank: it ends the lines of a file saved with CRLF, and one
// kept at either end of a value would be written back as a line end that reads back empty.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QStringView trimmedOfBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(start, end - start);
}

} // namespace

void parse(const QString& text, TerminalConfiguration::Builder& builder)
{
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = trimmedOfBlanks(line);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        const QStringView key = trimmedOfBlanks(line.first(equals));
        if (!key.isEmpty()) {
            builder.custom(key.toString(), trimmedOfBlanks(line.sliced(equals + 1)).toString());
        }
    }
}

} // namespace kelvra::TerminalCustomConfiguration
