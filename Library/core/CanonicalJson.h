#pragma once
// The one JSON writer whose bytes are digested (configuration SHA-256, caches, snapshots).
//
// Format: compact (no white space), object members in ascending byte order of their keys,
// "/" written as "\/", '"' and '\' escaped, \b \f \n \r \t for those controls and
// \u00xx (lower-case hex) for the other controls below 0x20, everything else (also
// non-ASCII) written as raw UTF-8. Numbers: integers in decimal, floating point in the
// shortest text that reads back to the same double. Strings that are not valid UTF-8 are
// refused with a DomainError("KelvraJSON", 1, …), never written.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace kelvra::CanonicalJson {

QByteArray write(const nlohmann::json& value);
// Writes `value` at the end of `out` (a large text is written where it is needed, not
// copied there).
void append(const nlohmann::json& value, QByteArray& out);
QByteArray write(const nlohmann::ordered_json& value);
QString writeText(const nlohmann::json& value);

} // namespace kelvra::CanonicalJson
