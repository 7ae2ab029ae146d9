/*
 * Checks how the engine's formatters turn integers into short texts for byte counts, memory sizes,
 * bit rates and durations. Each test hands one formatter and a table of values with their texts to
 * a shared helper, which formats every value and compares the result. The tables sit close to the
 * borders where the unit, the number of decimals or the sign changes.
 */
#include "Library/engine/ZovavuFormat.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;

namespace {

struct Row {
    qint64 value;
    const char* text;
};

template <typename Format>
void expectTable(Format format, std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        // The rows share one EXPECT line, so the value is what tells a failing row from the
        // others.
        SCOPED_TRACE(row.value);
        EXPECT_EQ(format(row.value), QString::fromUtf8(row.text));
    }
}

} // namespace

// Below 10 of a unit one decimal is kept, and a zero decimal is dropped: 9949 is 9.949 and gives
// 9.9 KB, while 9950 rounds to 10 KB. A number that rounds up to 1000 moves to the next unit, so
// 999'600 is 1 MB.
TEST(ZovavuFormat, BytesStepByThousand)
{
    expectTable(ZovavuFormatBytes, {
        { 0, "0 B" },
        { 38, "38 B" },
        { 999, "999 B" },
        { 1000, "1 KB" },
        { 1500, "1.5 KB" },
        { 9949, "9.9 KB" },
        { 9950, "10 KB" },
        { 52'000'000, "52 MB" },
        { 249'400'000, "249 MB" },
        { 999'499, "999 KB" },
        { 999'600, "1 MB" },
        { 5'600'000'000, "5.6 GB" },
        { 10'000'000, "10 MB" },
        { -1500, "-1.5 KB" },
        { -38, "-38 B" },
        { std::numeric_limits<qint64>::max(), "9.2 EB" },
        { std::numeric_limits<qint64>::min(), "-9.2 EB" },
    });
}

// The carry works on 1024 here: 1'048'575 is one byte short of a megabyte, rounds to 1024 KB and
// so becomes 1 MB.
TEST(ZovavuFormat, MemoryStepsBy1024)
{
    expectTable(ZovavuFormatMemoryBytes, {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1024, "1 KB" },
        { 6'710'886, "6.4 MB" },
        { 50LL * 1'048'576, "50 MB" },
        { 256LL * 1'048'576, "256 MB" },
        { 1024LL * 1'048'576, "1 GB" },
        { 1536LL * 1'048'576, "1.5 GB" },
        { 1'048'575, "1 MB" },
    });
}

TEST(ZovavuFormat, BitratesInBitsPerSecond)
{
    expectTable(ZovavuFormatBitrate, {
        { 0, "0 bps" },
        { 950, "950 bps" },
        { 12'000'000, "12 Mbps" },
        { 1'234'000'000, "1.2 Gbps" },
        { 1'000, "1 Kbps" },
    });
}

// Durations are cut, not rounded: 12'999 stays 12s, and 3'725'000 loses its last 5 seconds. A unit
// of zero is left out, and a negative duration counts as 0ms.
TEST(ZovavuFormat, DurationsShowAtMostTwoUnits)
{
    expectTable(ZovavuFormatDuration, {
        { 0, "0ms" },
        { 350, "350ms" },
        { 999, "999ms" },
        { 1'000, "1s" },
        { 12'999, "12s" },
        { 60'000, "1m" },
        { 303'000, "5m 3s" },
        { 3'600'000, "1h" },
        { 3'720'000, "1h 2m" },
        { 3'725'000, "1h 2m" },
        { 86'400'000, "1d" },
        { 3 * 86'400'000LL + 4 * 3'600'000LL + 59'000, "3d 4h" },
        { -5, "0ms" },
    });
}
