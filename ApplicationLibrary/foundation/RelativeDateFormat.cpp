/*
 * Words the distance from now to a date as relative time in the given locale, with ICU choosing
 * the phrase. The code picks the largest unit the distance fills and cuts the amount to a whole
 * number. An invalid date gives an empty string, and an ICU failure gives the plain short date.
 */
#include "ApplicationLibrary/foundation/RelativeDateFormat.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace kelvra {
namespace {

struct Step {
    double seconds;
    URelativeDateTimeUnit unit;
};

// Each unit takes over once the distance fills one of it.
constexpr Step steps[] = {
    { 365.0 * 86400, UDAT_REL_UNIT_YEAR },
    { 30.0 * 86400, UDAT_REL_UNIT_MONTH },
    { 7.0 * 86400, UDAT_REL_UNIT_WEEK },
    { 86400, UDAT_REL_UNIT_DAY },
    { 3600, UDAT_REL_UNIT_HOUR },
    { 60, UDAT_REL_UNIT_MINUTE },
};

} // namespace

QString RelativeDateFormat::format(const QDateTime& date, const QDateTime& now, const QLocale& locale, Style style)
{
    if (!date.isValid()) {
        return {};
    }
    const double distance = static_cast<double>(now.msecsTo(date)) / 1000.0;
    double amount = std::trunc(distance);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The table must stay ordered from largest to smallest, because the first match wins. For
    // -90000 seconds the day step matches, and -90000 / 86400 cut toward zero gives -1 day, the
    // sign marking the past.
    for (const Step& step : steps) {
        if (std::abs(distance) >= step.seconds) {
            amount = std::trunc(distance / step.seconds);
            unit = step.unit;
            break;
        }
    }
    // A few seconds either way read as "now".
    if (unit == UDAT_REL_UNIT_SECOND && std::abs(amount) < 10) {
        amount = 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.bcp47Name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, style == Style::full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
        UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(amount, unit, text, status);
    // ICU calls do nothing once status holds a failure, so one check covers both steps.
    if (U_FAILURE(status)) {
        return locale.toString(date, QLocale::ShortFormat);
    }
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace kelvra
