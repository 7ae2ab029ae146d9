/*
 * Turns integer counts into short display texts. Sizes and rates share one routine, which divides
 * by a step of 1000 or 1024 until the value fits a unit and then rounds. Durations use integer
 * division instead, so they are cut off rather than rounded. Nothing here keeps state between
 * calls.
 */
#include "Library/engine/ZovavuFormat.h"

#include <array>
#include <cmath>

namespace kelvra {
namespace {

using Units = std::array<const char*, 7>;

const Units byteUnits { "B", "KB", "MB", "GB", "TB", "PB", "EB" };
const Units bitrateUnits { "bps", "Kbps", "Mbps", "Gbps", "Tbps", "Pbps", "Ebps" };

QString scaled(qint64 value, double step, const Units& units)
{
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Through double so that the most negative value has a magnitude too.
    double magnitude = std::fabs(double(value));
    // Below one step the integer itself is printed. The most negative value never reaches llabs,
    // which could not represent its magnitude.
    if (magnitude < step) {
        return sign + QString::number(std::llabs(value)) + QLatin1Char(' ') + QLatin1String(units[0]);
    }
    std::size_t unit = 0;
    while (magnitude >= step && unit + 1 < units.size()) {
        magnitude /= step;
        ++unit;
    }
    // One decimal below 10: 1540 bytes give 1.5, while 9960 scale to 9.96, round to 10 and print
    // without a decimal.
    double shown = magnitude < 10 ? std::round(magnitude * 10) / 10 : std::round(magnitude);
    // Rounding can reach the step itself: 999600 bytes scale to 999.6, round to 1000 and become 1
    // of the next unit.
    if (shown >= step && unit + 1 < units.size()) {
        shown = 1;
        ++unit;
    }
    const QString number = shown < 10 && shown != std::floor(shown) ? QString::number(shown, 'f', 1)
                                                                    : QString::number(qint64(shown));
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString twoUnits(qint64 major, const char* majorUnit, qint64 minor, const char* minorUnit)
{
    QString text = QString::number(major) + QLatin1String(majorUnit);
    if (minor != 0) {
        text += QLatin1Char(' ') + QString::number(minor) + QLatin1String(minorUnit);
    }
    return text;
}

} // namespace

QString ZovavuFormatBytes(qint64 bytes) { return scaled(bytes, 1000, byteUnits); }

QString ZovavuFormatMemoryBytes(qint64 bytes) { return scaled(bytes, 1024, byteUnits); }

QString ZovavuFormatBitrate(qint64 bitsPerSecond) { return scaled(bitsPerSecond, 1000, bitrateUnits); }

QString ZovavuFormatDuration(qint64 milliseconds)
{
    constexpr qint64 second = 1000;
    constexpr qint64 minute = 60 * second;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const qint64 value = milliseconds < 0 ? 0 : milliseconds;
    if (value < second) {
        return QString::number(value) + QStringLiteral("ms");
    }
    if (value < minute) {
        return QString::number(value / second) + QStringLiteral("s");
    }
    if (value < hour) {
        // The remainder after whole minutes gives the seconds: 303000 ms is 5 minutes with 3000 ms
        // over, so "5m 3s".
        return twoUnits(value / minute, "m", value % minute / second, "s");
    }
    if (value < day) {
        return twoUnits(value / hour, "h", value % hour / minute, "m");
    }
    return twoUnits(value / day, "d", value % day / hour, "h");
}

QString ZovavuFormatFQDN(const QString& name) { return name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name; }

} // namespace kelvra
