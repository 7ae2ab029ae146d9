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

#include <cstddef>
#include <functional>
#include <vector>

namespace kelvra::CanonicalJson {

// Elements written into an array of the value as if they were in it, without being held
// there: before the element at `position` of `array` (at its end for its size or more),
// `elements` is called once and hands each element in turn to the function it gets, which
// writes it. A list of a hundred thousand elements made one at a time is then written
// without all of them existing at once.
struct Insertion {
    const nlohmann::json* array = nullptr;
    std::size_t position = 0;
    std::function<void(const std::function<void(const nlohmann::json&)>& write)> elements;
};
using Insertions = std::vector<Insertion>;

QByteArray write(const nlohmann::json& value);
QByteArray write(const nlohmann::json& value, const Insertions& insertions);
// Writes `value` at the end of `out` (a large text is written where it is needed, not
// copied there).
void append(const nlohmann::json& value, QByteArray& out);
QByteArray write(const nlohmann::ordered_json& value);
QString writeText(const nlohmann::json& value);

} // namespace kelvra::CanonicalJson
