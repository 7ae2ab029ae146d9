/*
 * Cleans a copy of the text, so "A&B" becomes "A&&B", which a menu shows as "A&B".
 */
#include "MacLibrary/StatusBarMenuTitle.h"

namespace kelvra::StatusBarMenuTitle {

QString from(const QString& text)
{
    QString title = text;
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

} // namespace kelvra::StatusBarMenuTitle
