/*
 * Checks the value types that hold a server's latency and name. A latency goes through
 * connectionQualityFromLatency to a quality, and signalBars turns a quality into a bar count; a
 * handshake time goes through fromTcpHandshake, which attaches a status word as well. Results are
 * mostly compared as whole records, so a stray or missing optional field fails too.
 */
#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Q = KelvraConnectionQuality;

TEST(CatalogRecords, LatencyThresholdsIncludeEachBoundInTheBetterStep)
{
    // Upper bounds are inclusive: 350 is still excellent and 351 is the first good value. Zero is
    // a real measurement, while a negative number and an absent one both mean unavailable.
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
    // Several qualities share a bar count, so a count cannot be turned back into a quality.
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
    const auto handshake = KelvraLatencyStatus::fromText(QStringLiteral("tcp_handshake"));
    EXPECT_EQ(KelvraLatencyResult::fromTcpHandshake(9), (KelvraLatencyResult { Q::excellent, 9, std::nullopt, handshake }));
    EXPECT_EQ(KelvraLatencyResult::fromTcpHandshake(2500), (KelvraLatencyResult { Q::slow, 2500, std::nullopt, handshake }));
    // At 8 ms or less the time is dropped and the quality is fixed at medium, although 8 would be
    // excellent by the thresholds. Even -5 takes this path instead of becoming unavailable.
    for (qint64 ms : { 8, 0, -5 }) {
        const KelvraLatencyResult result = KelvraLatencyResult::fromTcpHandshake(ms);
        EXPECT_EQ(result,
            (KelvraLatencyResult { Q::medium, std::nullopt, std::nullopt, KelvraLatencyStatus::fromText(QStringLiteral("tcp_interceptor_suspected")) }))
            << ms;
        EXPECT_EQ(result.diagnosticStatus->kind(), KelvraLatencyStatus::Kind::tcpInterceptorSuspected);
    }
}

// The measurement's word stays as it came (the journal writes it); only the words the screens
// and the region choice act on have a kind of their own.
TEST(CatalogRecords, LatencyStatusWordsAndTheirKinds)
{
    using K = KelvraLatencyStatus::Kind;
    // Matching is case sensitive, and the unmeasured kind needs a reason after
    // "probe_unmeasured_"; the bare word is other.
    const std::vector<std::pair<const char*, K>> cases = {
        { "tcp_handshake", K::tcpHandshake },
        { "tcp_interceptor_suspected", K::tcpInterceptorSuspected },
        { "authenticated_https", K::authenticatedHttps },
        { "authenticated_probe_failed", K::authenticatedProbeFailed },
        { "probe_unmeasured_service", K::unmeasured },
        { "probe_unmeasured_a_reason_of_the_child", K::unmeasured },
        { "probe_unmeasured", K::other },
        { "Authenticated_https", K::other },
        { "urltest_cancelled", K::other },
        { "measurement_superseded", K::other },
        { "", K::other },
    };
    for (const auto& [word, kind] : cases) {
        SCOPED_TRACE(word);
        const KelvraLatencyStatus status = KelvraLatencyStatus::fromText(QString::fromLatin1(word));
        EXPECT_EQ(status.kind(), kind);
        EXPECT_EQ(status.text(), QString::fromLatin1(word));
        EXPECT_TRUE(isOfKind(status, kind));
    }
    // An absent status differs from an unknown word: it has no kind, not even other, and no text.
    EXPECT_FALSE(isOfKind(std::nullopt, K::other));
    EXPECT_EQ(textOf(std::nullopt), std::nullopt);
}

TEST(CatalogRecords, MeasuredNeedsAQualityAndALatency)
{
    // Both parts must hold: 0 ms counts, but -1 does not even with a good quality, and 400 ms does
    // not help when the quality is checking or unavailable.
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
    // The name is cut at the first hash and then trimmed. A leading hash does not cut, as nothing
    // would be left of the name.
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
