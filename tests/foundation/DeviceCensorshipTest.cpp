// The flag test and the two form bindings of the settings.

#include "ApplicationLibrary/foundation/DeviceCensorship.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace DeviceCensorship;

// Runs grey detection over one-pixel images made here, then drives two bindings whose getter and
// setter are lambdas over a local variable. The lambdas capture that variable by reference, so a
// write through the binding can be checked in the variable itself, and the variable has to outlive
// the binding.
QImage onePixel(QRgb rgba)
{
    QImage image(1, 1, QImage::Format_RGBA8888);
    image.setPixel(0, 0, rgba);
    return image;
}

TEST(DeviceCensorshipTest, GreyPixelsAndColouredOnes)
{
    EXPECT_TRUE(isGreyOnly(onePixel(qRgba(10, 10, 10, 255))));
    EXPECT_TRUE(isGreyOnly(onePixel(qRgba(0, 0, 0, 0))));
    // One step of difference in a single channel is enough to count as colour, so there is no
    // tolerance.
    EXPECT_FALSE(isGreyOnly(onePixel(qRgba(10, 10, 11, 255))));
    // A null image has no pixels and counts as grey only.
    EXPECT_TRUE(isGreyOnly(QImage()));
    // With the colour emoji font of scripts/setup the flag is drawn in colour.
    EXPECT_FALSE(isFlagSuppressed());
}

TEST(DeviceCensorshipTest, Int32TextBindingFallsBackToTheDefault)
{
    qint32 stored = 0;
    const ValueBinding<QString> text = int32TextBinding({ [&] { return stored; }, [&](const qint32& value) { stored = value; } }, 30);
    // A stored 0 reads as the default, 30, and the row for "0" below stores 30 as well.
    EXPECT_EQ(text.get(), QStringLiteral("30"));
    // The lowest qint32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    const struct {
        const char* text;
        qint32 stored;
    } cases[] = { { "45", 45 }, { "", 30 }, { "abc", 30 }, { "4 5", 30 }, { "+", 30 }, { "2147483648", 30 }, { "-7", -7 }, { "0", 30 },
        { "+12", 12 }, { "2147483647", 2147483647 }, { "-2147483648", -2147483647 - 1 }, { "-2147483649", 30 }, { " 1", 30 } };
    for (const auto& row : cases) {
        // No row expects 1, so a set that stored nothing would fail the comparison.
        stored = 1;
        text.set(QString::fromUtf8(row.text));
        EXPECT_EQ(stored, row.stored) << row.text;
    }
    stored = -7;
    EXPECT_EQ(text.get(), QStringLiteral("-7"));
}

TEST(DeviceCensorshipTest, OptionalValueBindingReadsTheDefaultAndStoresAPresentValue)
{
    std::optional<QString> source;
    const ValueBinding<QString> binding = optionalValueBinding<QString>(
        { [&] { return source; }, [&](const std::optional<QString>& value) { source = value; } }, QStringLiteral("X"));
    EXPECT_EQ(binding.get(), QStringLiteral("X"));
    binding.set(QStringLiteral("Y"));
    EXPECT_EQ(source, QStringLiteral("Y"));
    EXPECT_EQ(binding.get(), QStringLiteral("Y"));
}

} // namespace
} // namespace kelvra::test
