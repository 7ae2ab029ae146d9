#pragma once
// The engine's formatter of a configuration text.
//
// Format: the JSON value written with 2-space indentation, one member or element per line,
// object members in their original order, "/" left unescaped and non-ASCII characters
// written as UTF-8; no line break after the last line. Empty objects and arrays are written
// as {} and []. Numbers keep their value (integers in decimal; floating point in the
// shortest text that reads back to the same double).

#include "Library/engine/ZovavuError.h"

#include <QString>

namespace kelvra {

// Returns the formatted text; throws ZovavuError (code invalidJSON) when the text is not
// JSON. Any JSON value is formatted, not only a configuration object.
QString ZovavuFormatConfig(const QString& configuration);

} // namespace kelvra
