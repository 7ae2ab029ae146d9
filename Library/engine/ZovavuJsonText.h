#pragma once
// Reading a configuration text as JSON, shared by the engine's check and formatter.

#include <QString>
#include <nlohmann/json.hpp>

namespace kelvra::ZovavuJsonText {

// Parses strict JSON (no comments, nothing after the value; a leading UTF-8 byte-order mark
// is skipped) with object members in document order. Throws ZovavuError (code invalidJSON)
// whose description says where the text stops being JSON, as
// "Invalid JSON at line L, column C: <reason>" (both from 1, the column in characters), or
// "Invalid JSON: <reason>" for a number beyond the range of a double. Arrays and objects
// nested deeper than 512 levels are refused ("nested deeper than 512 levels").
nlohmann::ordered_json parse(const QString& text);

} // namespace kelvra::ZovavuJsonText
