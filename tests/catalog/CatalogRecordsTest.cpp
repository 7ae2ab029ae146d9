#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Q = KelvraConnectionQuality;

TEST(CatalogRecords, LatencyThresholdsIncludeEachBoundInTheBetterStep)
{
    const std::vector<std::pair<std::optional<qint64>, Q>> cases = {
        { 0, Q::excellent }, { 350, Q::excellent }, { 351, Q::good }, { 800, Q::good }, { 801, Q::medium },
        { 2000, Q::medium }, { 2001, Q::slow }, { 600000, Q::slow }, { -1, Q::unavailable }, { std::nullopt, Q::unavailable },
    };
    for (const auto& [latency, quality] : cases) {
        SCOPED_TRACE(latency ? std::to_string(*latency) : "absent");
        EXPECT_EQ(connectionQualityFromLatency(latency), quality);
    }
}

TEST(CatalogRecords, SignalBarsPerQuality)
{
    const std::vector<std::pair<Q, int>> cases = {
        { Q::checking, 0 }, { Q::excellent, 4 }, { Q::good, 3 }, { Q::medium, 2 },
        { Q::slow, 1 }, { Q::verySlow, 1 }, { Q::unavailable, 0 },
    };
    for (const auto& [quality, bars] : cases) {
        EXPECT_EQ(signalBars(quality), bars) << int(quality);
    }
}

TEST(CatalogRecords, TcpHandshakeOfEightMillisecondsOrLessIsAnInterceptor)
{
    EXPECT_EQ(KelvraLatencyResult::fromTcpHandshake(9),
        (KelvraLatencyResult { Q::excellent, 9, std::nullopt, QStringLiteral("tcp_handshake") }));
    EXPECT_EQ(KelvraLatencyResult::fromTcpHandshake(2500),
        (KelvraLatencyResult { Q::slow, 2500, std::nullopt, QStringLiteral("tcp_handshake") }));
    for (qint64 ms : { 8, 0, -5 }) {
        EXPECT_EQ(KelvraLatencyResult::fromTcpHandshake(ms),
            (KelvraLatencyResult { Q::medium, std::nullopt, std::nullopt, QStringLiteral("tcp_interceptor_suspected") }))
            << ms;
    }
}

TEST(CatalogRecords, MeasuredNeedsAQualityAndALatency)
{
    EXPECT_TRUE((KelvraLatencyResult { Q::good, 400 }).isMeasured());
    EXPECT_TRUE((KelvraLatencyResult { Q::excellent, 0 }).isMeasured());
    EXPECT_FALSE((KelvraLatencyResult { Q::good, std::nullopt }).isMeasured());
    EXPECT_FALSE((KelvraLatencyResult { Q::unavailable, 400 }).isMeasured());
    EXPECT_FALSE((KelvraLatencyResult { Q::checking, 400 }).isMeasured());
    EXPECT_FALSE((KelvraLatencyResult { Q::good, -1 }).isMeasured());
    EXPECT_FALSE(KelvraLatencyResult::checking().isMeasured());
    EXPECT_EQ(KelvraLatencyResult::checking(), (KelvraLatencyResult { Q::checking }));
}

TEST(CatalogRecords, BaseCountryNameDropsTheSuffixAfterTheFirstHash)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { QStringLiteral("Germany#2"), QStringLiteral("Germany") },
        { QStringLiteral("  Germany  #2#3"), QStringLiteral("Germany") },
        { QStringLiteral("#Germany"), QStringLiteral("#Germany") },
        { QStringLiteral(" \tNetherlands\n"), QStringLiteral("Netherlands") },
        { QString(), QString() },
    };
    for (const auto& [name, base] : cases) {
        KelvraServerProfile profile;
        profile.countryName = name;
        EXPECT_EQ(profile.baseCountryName(), base) << name.toStdString();
    }
}
