#pragma once
// The relative wording of a date as the desktop's language says it ("now", "5 minutes ago",
// "yesterday", "in 2 hours"), from ICU's relative date-time formatter: the unit is the
// largest one the distance fills (seconds up to years). Shared by the profile settings, the
// dashboard's profile card and the Tailscale pages. Any thread.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kelvra {

class RelativeDateFormat {
public:
    RelativeDateFormat() = delete;

    // The units written out ("in 3 days") or abbreviated ("in 3 days", "5 min. ago").
    enum class Style { full, abbreviated };

    static QString format(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime(),
                          const QLocale& locale = QLocale(), Style style = Style::full);
};

} // namespace kelvra
