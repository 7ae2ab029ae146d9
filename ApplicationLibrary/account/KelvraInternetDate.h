#pragma once
// Internet date-times (RFC 3339): "2025-01-31T18:05:00Z" or with an offset
// ("+03:00"), optionally with fractional seconds. A text without a time-zone designator is
// no date: its instant would depend on where it is read.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra::KelvraInternetDate {

enum class Fraction { refused, allowed };

std::optional<QDateTime> parse(const QString& text, Fraction fraction);
// UTC, whole seconds, "Z" ("2025-01-31T18:05:00Z"); a fraction of a second is dropped.
QString format(const QDateTime& instant);

} // namespace kelvra::KelvraInternetDate
