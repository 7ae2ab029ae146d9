// The relative wording of dates in the desktop's language, across the unit steps and both
// directions of time.

#include "ApplicationLibrary/foundation/RelativeDateFormat.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

TEST(RelativeDateFormatTest, UnitStepsInBothDirections)
{
    // A fixed UTC noon frees the cases from the real clock and from daylight saving, so
    // subtracting 86400 seconds lands exactly on noon of 9 March and must read "yesterday".
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        // Offset from now, negative for the past. For example, -400 * 86400 leads to 3 February
        // 2025, which reads "last year" and not a count of months or days.
        qint64 seconds;
        const char* text;
    } cases[] = {
        { 0, "now" },
        { -5, "now" },
        { -45, "45 seconds ago" },
        { -5 * 60, "5 minutes ago" },
        { -3 * 3600, "3 hours ago" },
        { -86400, "yesterday" },
        { 2 * 3600, "in 2 hours" },
        { -3 * 86400, "3 days ago" },
        { -14 * 86400, "2 weeks ago" },
        { -400 * 86400, "last year" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RelativeDateFormat::format(now.addSecs(c.seconds), now, english), QString::fromLatin1(c.text));
    }
    // An invalid date gives an empty text instead of a wording.
    EXPECT_TRUE(RelativeDateFormat::format(QDateTime(), now, english).isEmpty());
    const QString japanese = RelativeDateFormat::format(now.addSecs(-5 * 60), now, QLocale(QLocale::Japanese));
    EXPECT_TRUE(japanese.contains(QStringLiteral("5"))) << japanese.toStdString();
    // The Japanese wording itself is not pinned: it must hold the number and differ from the
    // English text.
    EXPECT_NE(japanese, QStringLiteral("5 minutes ago"));
}

} // namespace
} // namespace kelvra::test
