// Inflating: the exact bytes back whatever the ratio (the output buffer grows several times
// for a highly compressible text and is reused by the next call), and the bound kept.

#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(ZlibCodec, InflatesEveryRatioExactlyAndKeepsTheBound)
{
    QByteArray varied;
    for (int i = 0; varied.size() < 70'000; ++i) {
        varied += QByteArray::number(i * 7919 % 100'003) + ',';
    }
    const struct {
        const char* name;
        QByteArray payload;
    } cases[] = {
        { "one byte", "x" },
        { "varied", varied },
        { "zeros, grown many times", QByteArray(3'000'000, '\0') },
        { "short after long", "short" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray deflated = *ZlibCodec::deflate(c.payload);
        const std::optional<QByteArray> inflated = ZlibCodec::inflate(deflated, c.payload.size());
        ASSERT_TRUE(inflated);
        EXPECT_EQ(*inflated, c.payload);
        EXPECT_EQ(inflated->size(), c.payload.size());
        EXPECT_FALSE(ZlibCodec::inflate(deflated, c.payload.size() - 1)) << "one byte over the bound";
    }
}

} // namespace
} // namespace kelvra
