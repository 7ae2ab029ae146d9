#include "GhosttyTerminal/TerminalCustomConfiguration.h"

#include <QStringView>

namespace kelvra::TerminalCustomConfiguration {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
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
        // A file saved with CRLF line ends must not leave "\r" at the end of its values.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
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
