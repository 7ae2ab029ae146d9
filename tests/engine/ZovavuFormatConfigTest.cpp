/*
 * Checks the formatter's exact output and its failures, which arrive as a thrown ZovavuError where
 * ZovavuCheckConfig returns one. Both functions refuse text nested deeper than 512 levels, and the
 * last test holds them to that together.
 */
#include "Library/engine/ZovavuFormatConfig.h"
#include "Library/engine/ZovavuCheckConfig.h"

#include <gtest/gtest.h>

using namespace kelvra;

// "route" stays ahead of "dns", so keys are not sorted; empty arrays and objects stay on one line,
// "\/" becomes "/" and "ö" is not escaped. Formatting the result again must change nothing.
TEST(ZovavuFormatConfig, IndentsByTwoSpacesAndKeepsMemberOrder)
{
    const QString text = QStringLiteral(R"({"route":{"final":"proxy","rules":[]},"dns":{"servers":[{"type":"local","tag":"local"}]},"log":{},"path":"\/dns-query","name":"Köln","n":1.5})");
    const QString expected = QStringLiteral(R"({
  "route": {
    "final": "proxy",
    "rules": []
  },
  "dns": {
    "servers": [
      {
        "type": "local",
        "tag": "local"
      }
    ]
  },
  "log": {},
  "path": "/dns-query",
  "name": "Köln",
  "n": 1.5
})");
    EXPECT_EQ(ZovavuFormatConfig(text), expected);
    EXPECT_EQ(ZovavuFormatConfig(expected), expected);
}

TEST(ZovavuFormatConfig, TextThatIsNotJsonIsAnError)
{
    try {
        ZovavuFormatConfig(QStringLiteral("{\n  \"a\": tru\n}"));
        FAIL() << "no error";
    } catch (const ZovavuError& error) {
        EXPECT_EQ(error.code(), ZovavuError::invalidJSON);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Invalid JSON at line 2, column 11:"))) << error.what();
    }
    EXPECT_THROW(ZovavuFormatConfig(QString()), ZovavuError);
}

// Indented output grows with the square of the depth, so a hostile text a few hundred
// kilobytes long would otherwise take gigabytes to format.
TEST(ZovavuFormatConfig, NestingBeyondTheLimitIsRefusedBeforeParsing)
{
    // Puts depth brackets around inner. The quoted inner text contains an escaped quote, so a scan
    // that ended the string there would count the brackets after it.
    const auto nested = [](int depth, const QString& inner = QString()) {
        return QString(depth, QLatin1Char('[')) + inner + QString(depth, QLatin1Char(']'));
    };
    EXPECT_NO_THROW(ZovavuFormatConfig(nested(512)));
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(ZovavuFormatConfig(nested(511, QStringLiteral("\"[[[\\\"[{\""))));
    try {
        ZovavuFormatConfig(nested(200000));
        FAIL() << "no error";
    } catch (const ZovavuError& error) {
        EXPECT_EQ(error.code(), ZovavuError::invalidJSON);
        EXPECT_EQ(error.description(), QStringLiteral("Invalid JSON at line 1, column 513: nested deeper than 512 levels"));
    }
    // The object adds one level to the 600 arrays.
    const std::optional<ZovavuError> refused = ZovavuCheckConfig(QStringLiteral("{\"a\":") + nested(600) + QStringLiteral("}"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), ZovavuError::invalidJSON);
}
