#pragma once
// UUIDs in their standard 36-character text form (8-4-4-4-12 hexadecimal digits, no braces).

#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra::UuidText {

bool isUuid(const QString& text);
// Absent unless the text is exactly the standard form, in either letter case.
std::optional<QUuid> parse(const QString& text);
QString upperCase(const QUuid& uuid);
// A fresh random UUID, upper case.
QString random();

} // namespace kelvra::UuidText
