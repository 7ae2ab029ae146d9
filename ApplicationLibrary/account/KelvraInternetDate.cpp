/*
 * Converts between internet date-time texts and UTC instants. Parsing checks the shape with one
 * pattern, then the ranges of date, time and offset, and returns nothing when a check fails.
 */
#include "ApplicationLibrary/account/KelvraInternetDate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kelvra::KelvraInternetDate {

std::optional<QDateTime> parse(const QString& text, Fraction fraction)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const bool hasFraction = match.capturedLength(7) > 0;
    if (hasFraction && fraction == Fraction::refused) {
        return std::nullopt;
    }
    auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const int hour = number(4);
    const int minute = number(5);
    // Second 60 is read as 59, so 23:59:60 becomes 23:59:59; 61 and above are refused below.
    const int second = number(6);
    // A leap second has no QTime; it is the last instant of its minute.
    const QTime time(hour, minute, std::min(second, 59));
    if (!date.isValid() || !time.isValid() || second > 60) {
        return std::nullopt;
    }
    int milliseconds = 0;
    if (hasFraction) {
        // Padded and cut to three digits, not rounded: ".5" gives 500 and ".1239" gives 123.
        const QString digits = (match.captured(7).mid(1) + QStringLiteral("000")).left(3);
        milliseconds = digits.toInt();
    }
    int offsetSeconds = 0;
    if (match.capturedLength(8) == 0) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-03:30" is -12600 seconds.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The fraction is at most 999 ms on top of second 59, so adding it cannot wrap past midnight.
    // "18:05:00+03:00" comes out as 15:05:00 UTC.
    QDateTime instant(date, time.addMSecs(milliseconds), QTimeZone(offsetSeconds));
    return instant.toUTC();
}

// An invalid instant gives an empty text, as QDateTime::toString() does.
QString format(const QDateTime& instant)
{
    const QDateTime utc = instant.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace kelvra::KelvraInternetDate
