#include "Library/engine/ZovavuJsonText.h"

#include "Library/engine/ZovavuError.h"

namespace kelvra::ZovavuJsonText {
namespace {

// nlohmann's messages start with a tag such as "[json.exception.parse_error.101] ", and
// parse errors go on with their own position ("parse error at line 3, column 0: "), which
// counts a line break as the start of the next line; only the reason after it is kept.
QString reasonOf(const char* message)
{
    QString text = QString::fromUtf8(message);
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype end = text.indexOf(QStringLiteral("] "));
        if (end > 0) {
            text.remove(0, end + 2);
        }
    }
    if (text.startsWith(QStringLiteral("parse error at line"))) {
        const qsizetype end = text.indexOf(QStringLiteral(": "));
        if (end > 0) {
            text.remove(0, end + 2);
        }
    }
    return text;
}

// Line and column (both from 1, the column in characters) of the character the parser
// stopped at; `byte` is its 1-based byte count, past the end at the end of the input.
QString positionOf(const QByteArray& bytes, std::size_t byte)
{
    const qsizetype offending = qMin(qsizetype(byte > 0 ? byte - 1 : 0), bytes.size());
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offending; ++i) {
        const char c = bytes.at(i);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// No configuration nests anywhere near this deep; a text that does would cost memory in
// the square of its depth once written out indented, so it is refused before parsing.
constexpr int kMaximumDepth = 512;

// 1-based byte count of the bracket that opens one level too many, or 0.
std::size_t tooDeepAt(const QByteArray& bytes)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumDepth) {
                return std::size_t(i) + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return 0;
}

} // namespace

nlohmann::ordered_json parse(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (const std::size_t byte = tooDeepAt(bytes)) {
        throw ZovavuError(ZovavuError::invalidJSON,
            QStringLiteral("Invalid JSON at %1: nested deeper than %2 levels").arg(positionOf(bytes, byte)).arg(kMaximumDepth));
    }
    try {
        return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::parse_error& error) {
        throw ZovavuError(ZovavuError::invalidJSON,
            QStringLiteral("Invalid JSON at %1: %2").arg(positionOf(bytes, error.byte), reasonOf(error.what())));
    } catch (const nlohmann::json::exception& error) {
        throw ZovavuError(ZovavuError::invalidJSON, QStringLiteral("Invalid JSON: %1").arg(reasonOf(error.what())));
    }
}

} // namespace kelvra::ZovavuJsonText
