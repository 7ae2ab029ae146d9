// The session and account records read from service answers, and the version record.

#include "ApplicationLibrary/account/KelvraInternetDate.h"
#include "ApplicationLibrary/account/KelvraModelParsers.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

// Malformed text makes parse throw, so a typo in a test document fails the test instead of passing
// as an empty answer.
nlohmann::json json(const char* text) { return nlohmann::json::parse(text); }

// Builds the expected moments directly in UTC, so the results do not depend on the time zone of
// the machine.
QDateTime utcAt(int y, int mo, int d, int h, int mi, int s, int ms = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()); }

} // namespace

TEST(ModelParsers, SessionKeysAreTriedInOrderAndMistypedValuesCountAsAbsent)
{
    // Each preferred key is present but unusable, which must lead to the next one: session_token
    // is a number, so token is taken; user has no email, so the top-level email is taken; "soon"
    // is no date, so expires_at is taken.
    const AuthSession a = KelvraModelParsers::parseSession(json(R"({"session_token":5,"token":"t","user":{"name":"x"},"email":"top@x.io",
        "session_expires_at":"soon","expires_at":"2030-01-02T03:04:05Z"})"));
    EXPECT_EQ(a.token, QStringLiteral("t"));
    EXPECT_EQ(a.email, QStringLiteral("top@x.io"));
    EXPECT_EQ(a.expiresAt, utcAt(2030, 1, 2, 3, 4, 5));

    // With usable values on both levels the preferred key wins: session_token before token, the
    // user's email before the top-level one. The offset is applied as well, so 03:04:05.250 at
    // +02:00 becomes 01:04:05.250 UTC.
    const AuthSession b = KelvraModelParsers::parseSession(json(R"({"session_token":"s","token":"t","user":{"email":"inner@x.io"},
        "email":"top@x.io","session_expires_at":"2030-01-02T03:04:05.250+02:00"})"));
    EXPECT_EQ(b.token, QStringLiteral("s"));
    EXPECT_EQ(b.email, QStringLiteral("inner@x.io"));
    EXPECT_EQ(b.expiresAt, utcAt(2030, 1, 2, 1, 4, 5, 250));

    // A user that is no object and an expiry given as a number are passed over without an error,
    // leaving a record equal to a default one.
    const AuthSession empty = KelvraModelParsers::parseSession(json(R"({"user":"someone","expires_at":1700000000})"));
    EXPECT_EQ(empty, AuthSession());
}

TEST(ModelParsers, DatesNeedAZone)
{
    struct Case {
        nlohmann::json value;
        std::optional<QDateTime> expected;
    };
    // A date needs the T, a colon inside the offset and a zone, and must exist in the calendar, so
    // 30 February is refused. An offset of -05:30 is added back to reach UTC: 18:05 becomes 23:35.
    // Seconds since the epoch are not taken as a date.
    const Case cases[] = {
        { "2025-01-31T18:05:00Z", utcAt(2025, 1, 31, 18, 5, 0) },
        { "2025-01-31T18:05:00.750Z", utcAt(2025, 1, 31, 18, 5, 0, 750) },
        { "2025-01-31T18:05:00-05:30", utcAt(2025, 1, 31, 23, 35, 0) },
        { "2025-01-31T18:05:00", std::nullopt },
        { "2025-01-31 18:05:00Z", std::nullopt },
        { "2025-01-31T18:05:00+0200", std::nullopt },
        { "2025-02-30T18:05:00Z", std::nullopt },
        { "2025-01-31", std::nullopt },
        { "", std::nullopt },
        { 1738346700, std::nullopt },
        { nullptr, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KelvraModelParsers::parseDate(&c.value), c.expected) << c.value.dump();
    }
    // A null pointer, meaning the key was not there, is accepted just like a pointer to a JSON
    // null in the table above.
    EXPECT_EQ(KelvraModelParsers::parseDate(nullptr), std::nullopt);
    // Storage reads whole seconds only.
    EXPECT_EQ(KelvraInternetDate::parse(QStringLiteral("2025-01-31T18:05:00.750Z"), KelvraInternetDate::Fraction::refused), std::nullopt);
    // Formatting drops the fraction rather than rounding it: 750 ms do not move the second from 00
    // to 01. What is written can therefore be read back with fractions refused.
    EXPECT_EQ(KelvraInternetDate::format(utcAt(2025, 1, 31, 18, 5, 0, 750)), QStringLiteral("2025-01-31T18:05:00Z"));
}

TEST(ModelParsers, AccountDetailsDevicesAndLimit)
{
    struct Case {
        const char* limit;
        qint64 expected;
    };
    // A numeric limit below 1 is raised to 1, while a missing or unusable one falls back to 3. 5.0
    // passes as a whole number, but 5.5, the text "5" and true are treated as if the key were
    // absent.
    for (const Case& c : { Case { "", 3 }, Case { R"(,"device_limit":0)", 1 }, Case { R"(,"device_limit":-2)", 1 },
             Case { R"(,"device_limit":5)", 5 }, Case { R"(,"device_limit":5.0)", 5 }, Case { R"(,"device_limit":5.5)", 3 },
             Case { R"(,"device_limit":"5")", 3 }, Case { R"(,"device_limit":true)", 3 } }) {
        // The fragment carries its own leading comma, so an empty one still leaves a valid
        // document with just the token.
        const std::string text = std::string(R"({"token":"t")") + c.limit + "}";
        EXPECT_EQ(KelvraModelParsers::parseAccountDetails(nlohmann::json::parse(text)).deviceLimit, c.expected) << text;
    }

    // Entries with no install_id or an empty one are dropped. A bad value in another field costs
    // only that field: device B keeps its place although its name is a number.
    const KelvraAccountDetails details = KelvraModelParsers::parseAccountDetails(json(R"({"session_token":"s","email":"a@b.io",
        "devices":[{"install_id":"A","device_name":"Debian","app_version":"1.2+3","last_seen_at":"2025-01-31T18:05:00Z"},
                   {"device_name":"no id"},{"install_id":""},{"install_id":"B","device_name":7}]})"));
    EXPECT_EQ(details.session.token, QStringLiteral("s"));
    EXPECT_EQ(details.session.email, QStringLiteral("a@b.io"));
    ASSERT_EQ(details.devices.size(), 2);
    EXPECT_EQ(details.devices[0], (KelvraAccountDevice { "A", "Debian", "1.2+3", utcAt(2025, 1, 31, 18, 5, 0) }));
    EXPECT_EQ(details.devices[1], (KelvraAccountDevice { "B", "", "", std::nullopt }));

    // One element that is no object empties the whole list, even though the entry before it is
    // well formed. That is stricter than the missing id above, which drops a single entry.
    EXPECT_TRUE(KelvraModelParsers::parseAccountDetails(json(R"({"devices":[{"install_id":"A"},"B"]})")).devices.isEmpty());
    EXPECT_TRUE(KelvraModelParsers::parseAccountDetails(json(R"({"devices":{"install_id":"A"}})")).devices.isEmpty());
}

TEST(AuthSession, ValidWithATokenAndNoPastExpiry)
{
    // The expiry moment itself already counts as past: one millisecond later than now is valid,
    // exactly now is not. No expiry means the session does not run out, and an empty token is
    // invalid whatever the expiry says.
    const QDateTime now = utcAt(2025, 6, 1, 12, 0, 0);
    EXPECT_TRUE((AuthSession { "t", "", std::nullopt }).isValid(now));
    EXPECT_TRUE((AuthSession { "t", "", now.addMSecs(1) }).isValid(now));
    EXPECT_FALSE((AuthSession { "t", "", now }).isValid(now));
    EXPECT_FALSE((AuthSession { "", "", std::nullopt }).isValid(now));
    EXPECT_FALSE((AuthSession { "", "", now.addYears(1) }).isValid(now));
}

TEST(UiConfig, VersionOfThisBuild)
{
    // The expected values come from macros set when the tests are built, so the numbers need no
    // edit here when the version changes.
    EXPECT_EQ(KelvraUiConfig::buildNumber(), QByteArray(KELVRA_TEST_BUILD_NUMBER).toLongLong());
    EXPECT_EQ(KelvraUiConfig::version(), QStringLiteral(KELVRA_TEST_VERSION_NAME));
    EXPECT_EQ(KelvraUiConfig::versionFull(), QStringLiteral(KELVRA_TEST_VERSION_NAME " (" KELVRA_TEST_BUILD_NUMBER ")"));
    EXPECT_EQ(KelvraUiConfig::versionDisplay(), QStringLiteral("v" KELVRA_TEST_VERSION_NAME));
    // Compared as code points because each of the two lies above 0xFFFF and takes two UTF-16 units
    // inside a QString.
    EXPECT_EQ(KelvraUiConfig::defaultRegionFlag.toUcs4(), (QList<uint> { 0x1F1E9, 0x1F1EA }));
}

TEST(UiConfig, BuildNumberAndVersionRules)
{
    struct Case {
        std::optional<QString> text;
        qint64 expected;
    };
    // A sign and leading zeros are accepted; spaces, trailing letters, dots and non-ASCII
    // characters turn the whole text into 0. The largest 64-bit value is still read, and one more
    // overflows to 0 instead of wrapping.
    const Case cases[] = {
        { QStringLiteral("429"), 429 }, { QStringLiteral("+7"), 7 }, { QStringLiteral("-7"), -7 }, { QStringLiteral("007"), 7 },
        { std::nullopt, 0 }, { QStringLiteral(""), 0 }, { QStringLiteral("+"), 0 }, { QStringLiteral("1.2.3"), 0 },
        { QStringLiteral(" 42"), 0 }, { QStringLiteral("42a"), 0 }, { QStringLiteral("9223372036854775808"), 0 },
        { QStringLiteral("9223372036854775807"), 9223372036854775807LL }, { QString::fromUtf8("\xd9\xa4\xd9\xa2"), 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KelvraUiConfig::buildNumber(c.text), c.expected) << c.text.value_or(QStringLiteral("<missing>")).toStdString();
    }
    // Only a missing version becomes "0"; a version that is there but empty is passed on as it is.
    EXPECT_EQ(KelvraUiConfig::version(std::nullopt), QStringLiteral("0"));
    EXPECT_EQ(KelvraUiConfig::version(QString()), QString());
}

TEST(UiConfig, NewerVersionComparison)
{
    struct Case {
        const char* candidate;
        const char* reference;
        bool newer;
    };
    // Parts are compared as numbers, so 1.10 is newer than 1.9, and missing parts count as zero,
    // so 1.2 equals 1.2.0. If either side cannot be read the answer is false: a prefix, a space,
    // an empty part, or a part too large for 64 bits such as 12345678901234567890.
    const Case cases[] = {
        { "1.2", "1.2.0", false }, { "1.2.0", "1.2", false }, { "1.10", "1.9", true }, { "1.9", "1.10", false },
        { "2", "1.99.99", true }, { "1.0.1", "1", true }, { "1.2", "1.2", false }, { "01.2", "1.2", false }, { "1.2", "01.2", false },
        { "1.2a", "1.0", false }, { "v1.3", "1.0", false }, { " 1.3", "1.0", false }, { "1.3 ", "1.0", false }, { "+1.3", "1.0", false },
        { "1..3", "1.0", false }, { ".1.3", "1.0", false }, { "1.3.", "1.0", false }, { "", "1.0", false }, { "1.3", "", false },
        { "12345678901234567890", "1", false }, { "1.3", "1.x", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KelvraUiConfig::isNewerVersion(QString::fromLatin1(c.candidate), QString::fromLatin1(c.reference)), c.newer)
            << c.candidate << " vs " << c.reference;
    }
    // Leading zeros vanish because the parts are numbers, which is why 01.2 and 1.2 compare as
    // equal above. A non-ASCII part makes the whole version unreadable.
    EXPECT_EQ(KelvraUiConfig::versionComponents(QStringLiteral("007.1")), (QList<qint64> { 7, 1 }));
    EXPECT_EQ(KelvraUiConfig::versionComponents(QString::fromUtf8("1.\xd9\xa2")), std::nullopt);
}
