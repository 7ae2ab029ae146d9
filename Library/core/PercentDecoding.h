#pragma once
// Percent-decoding of link parts. Deliberately strict and all-or-nothing: a malformed escape
// or decoded bytes that are not UTF-8 leave the text exactly as it was, and "+" stays "+".

#include <QString>

namespace kelvra::PercentDecoding {

QString decodeOrKeep(const QString& text);

} // namespace kelvra::PercentDecoding
