#include "Library/engine/ZovavuFormatConfig.h"

#include <gtest/gtest.h>

using namespace kelvra;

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
