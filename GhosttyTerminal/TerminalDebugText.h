#pragma once
// The value forms and name tables of terminal debug-log messages: escaped and bounded text,
// byte previews, numbers, points, grid metrics and surface options, and the names of
// categories, kit actions, key actions and mouse states.

#include "GhosttyTerminal/TerminalDebugCategory.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelvra::TerminalDebugText {

// At most `limit` Unicode scalars, then "..." when more followed. Tab, line feed, carriage
// return and escape as \t \n \r \e, other controls and DEL as \u{XX}; everything else as is.
QString escapedText(QStringView text, int limit);

// A double quote, the text escaped with a limit of 96, a double quote.
QString quoted(QStringView text);

// "bytes=" total, " utf8=" the quoted, escaped first `limit` bytes (ill-formed UTF-8 shown as
// U+FFFD), " hex=" those bytes in hex; "..." marks a cut.
QString dataPreview(QByteArrayView bytes, int limit = 48);

// Bytes typed or received by a terminal in a log line: their count only, unless the user
// asked for the data itself (KELVRA_TERMINAL_DEBUG_DATA=1): then `dataPreview`.
QString payloadPreview(QByteArrayView bytes);

// Typed text in a log line: `quoted` when the data is asked for, else its byte count.
QString payloadText(QStringView text);

// Whether log lines may show typed and received data; read once from the environment.
bool showsPayloadData();
void setShowsPayloadData(bool shows);

// Each byte as two upper-case hex digits, separated by single spaces.
QString hexBytes(QByteArrayView bytes);

// The line feeds of the text that stand alone (a CRLF pair does not count).
int lineFeedCount(QStringView text);

// "bytes=… lines=…" of a text copied or pasted: its size, never its content.
QString countsText(QStringView text);

QString fixed(double value);                 // "%.2f"
QString hex(qint64 value);                   // lower-case hex digits, no leading zeros
QString boolText(bool value);                // "true" / "false"
QString presence(bool hasSurface);           // "set" / "nil"
QString pointText(double x, double y);       // "12.00x34.50"

// "cols=… rows=… pixels=WxH cell=WxH".
QString metricsText(quint16 columns, quint16 rows, quint32 widthPixels, quint32 heightPixels,
    quint32 cellWidthPixels, quint32 cellHeightPixels);

// "backend=… fontSize=… workingDirectory=… context=…" of the options a surface is made with.
QString optionsText(bool inMemoryBackend, std::optional<float> fontSize, const std::optional<QString>& workingDirectory,
    bool splitContext);

// The shortest text that reads back as the same single-precision value; whole numbers
// get one zero after the point (14 -> "14.0").
QString floatText(float value);

QString categoryName(TerminalDebugCategory category);
QString actionTagName(int tag);
QString keyActionName(int action);
QString mouseStateName(int state);

} // namespace kelvra::TerminalDebugText
