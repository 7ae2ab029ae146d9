// The rules of choosing a region, as pure functions of the region list, and the launch
// arguments that switch the latency measurement off.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regions/KelvraLatencyTestMode.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;
using namespace kelvra::test;
using Quality = KelvraConnectionQuality;

namespace {

// The id also serves as country code, name and host, so a result can be recognised by its id
// alone. Availability is worked out last because it depends on the link, which is empty for a
// region that is not connectable.
KelvraRegionItem region(const QString& id, Quality quality = Quality::checking, std::optional<qint64> latency = std::nullopt,
    std::optional<QString> status = std::nullopt, bool connectable = true)
{
    KelvraRegionItem item;
    item.server.id = id;
    item.countryCode = id;
    item.countryName = id;
    item.server.vlessUri = connectable ? vlessLink(id + QStringLiteral(".example.net")) : QString();
    item.quality = quality;
    item.latencyMs = latency;
    item.latencyDiagnosticStatus = std::move(status);
    return KelvraRegionChoice::withAvailability(item);
}

QString idOf(const std::optional<KelvraRegionItem>& item) { return item ? item->server.id : QStringLiteral("none"); }
QString idOf(const std::optional<KelvraRegionChoice::StartupChoice>& choice)
{
    // Joins the kind of choice and the id, as in "saved:b" or "best:a", so one comparison checks
    // both.
    return choice ? KelvraRegionChoice::rawValue(choice->kind) + QLatin1Char(':') + choice->region.server.id : QStringLiteral("none");
}

const QString kHttps = QStringLiteral("authenticated_https");
const QString kProbeFailedStatus = QStringLiteral("authenticated_probe_failed");

} // namespace

TEST(RegionChoice, AvailabilityFollowsTheTrimmedLinkOrAProbeEndpoint)
{
    KelvraRegionItem item = region(QStringLiteral("a"));
    // The link gets white space on both sides. It must still count, since the check looks at the
    // trimmed text.
    item.server.vlessUri = QStringLiteral("  \n") + item.server.vlessUri + QStringLiteral(" \t");
    EXPECT_TRUE(KelvraRegionChoice::isAvailable(item));

    item.server.vlessUri = QStringLiteral("vless://broken");
    EXPECT_FALSE(KelvraRegionChoice::isAvailable(item));
    // With the link broken, availability now rests on the probe endpoint alone. It needs both
    // parts: a host with port 1 is enough, while port 0, or port 443 without a host, is not.
    item.server.probeHost = QStringLiteral("probe.example.net");
    item.server.probePort = 1;
    EXPECT_TRUE(KelvraRegionChoice::isAvailable(item));
    item.server.probePort = 0;
    EXPECT_FALSE(KelvraRegionChoice::isAvailable(item));
    item.server.probePort = 443;
    item.server.probeHost = QString();
    EXPECT_FALSE(KelvraRegionChoice::isAvailable(item));
}

TEST(RegionChoice, AutomaticSelectionWaitsForAMeasurementAndTakesTheFastest)
{
    using KelvraRegionChoice::automaticSelection;
    // Both regions are still checking and have no latency, so there is nothing to rank them by.
    const QList<KelvraRegionItem> unmeasured { region(QStringLiteral("a")), region(QStringLiteral("b")) };
    // With the flag off the choice waits for a measurement. With it on, the first region of the
    // list is taken, and an empty list still gives none.
    EXPECT_EQ(idOf(automaticSelection(unmeasured, false)), QStringLiteral("none"));
    EXPECT_EQ(idOf(automaticSelection(unmeasured, true)), QStringLiteral("a"));
    EXPECT_EQ(idOf(automaticSelection({}, true)), QStringLiteral("none"));

    // Regions b and c tie at 90 ms and the earlier one wins. Region a is slower at 500, and d has
    // the best time, 10, but no link.
    const QList<KelvraRegionItem> measured { region(QStringLiteral("a"), Quality::good, 500), region(QStringLiteral("b"), Quality::good, 90),
        region(QStringLiteral("c"), Quality::good, 90), region(QStringLiteral("d"), Quality::excellent, 10, {}, false) };
    // A region without a link or probe endpoint is no candidate, however fast.
    EXPECT_EQ(idOf(automaticSelection(measured, false)), QStringLiteral("b"));
}

TEST(RegionChoice, StartupFallbackLeavesAFailedSavedRegionForTheFastestAuthenticatedOne)
{
    using KelvraRegionChoice::regionStartupFallback;
    const QString saved = QStringLiteral("saved");
    // Only slow and fast can be chosen, and 80 beats 120. The region at 20 ms has no link, and the
    // one at 5 ms was measured by a TCP handshake, which does not count as authenticated.
    const QList<KelvraRegionItem> regions { region(saved, Quality::unavailable, std::nullopt, kProbeFailedStatus),
        region(QStringLiteral("slow"), Quality::good, 120, kHttps), region(QStringLiteral("fast"), Quality::excellent, 80, kHttps),
        region(QStringLiteral("faster-no-link"), Quality::excellent, 20, kHttps, false),
        region(QStringLiteral("tcp"), Quality::excellent, 5, QStringLiteral("tcp_handshake")) };
    EXPECT_EQ(idOf(regionStartupFallback(regions, saved, true, true, true, true)), QStringLiteral("fast"));

    QList<KelvraRegionItem> tie = regions;
    // Now slow and fast both have 80 ms, and slow stands earlier in the list.
    tie[1].latencyMs = 80;
    EXPECT_EQ(idOf(regionStartupFallback(tie, saved, true, true, true, true)), QStringLiteral("slow"));

    // Each condition, the saved id and the saved region's failure are required.
    EXPECT_EQ(idOf(regionStartupFallback(regions, std::nullopt, true, true, true, true)), QStringLiteral("none"));
    // From here each of the four flags is switched off in turn while the rest stay on, so no
    // single one can be dropped unnoticed.
    EXPECT_EQ(idOf(regionStartupFallback(regions, saved, false, true, true, true)), QStringLiteral("none"));
    EXPECT_EQ(idOf(regionStartupFallback(regions, saved, true, false, true, true)), QStringLiteral("none"));
    EXPECT_EQ(idOf(regionStartupFallback(regions, saved, true, true, false, true)), QStringLiteral("none"));
    EXPECT_EQ(idOf(regionStartupFallback(regions, saved, true, true, true, false)), QStringLiteral("none"));
    // This saved region was measured successfully at 120 ms. It is kept, although fast would be
    // quicker, because only a failed saved region is left.
    EXPECT_EQ(idOf(regionStartupFallback(regions, QStringLiteral("slow"), true, true, true, true)), QStringLiteral("none"));

    QList<KelvraRegionItem> noSuccess = regions;
    // Removes slow and fast, the two entries from index 1. What remains is the failed saved
    // region, one without a link and one without an authenticated result.
    noSuccess.remove(1, 2);
    EXPECT_EQ(idOf(regionStartupFallback(noSuccess, saved, true, true, true, true)), QStringLiteral("none"));
}

TEST(RegionChoice, StartupChoiceTakesTheSavedRegionElseTheBestByQualityThenLatency)
{
    using KelvraRegionChoice::chooseStartupRegion;
    // The status of a region that was not measured. Such regions have a quality of medium below,
    // so quality alone would rank them above a slow region that did answer.
    const QString unmeasured = QStringLiteral("probe_unmeasured_process");
    struct Case {
        const char* name;
        QList<KelvraRegionItem> regions;
        std::optional<QString> saved;
        QString expected;
    };
    // A saved region is taken as long as it has a link, even if its quality is unavailable and
    // another region answered in 10 ms. Otherwise quality decides first. Slow and verySlow share
    // one rank, so 2500 ms beats 3000, and on equal terms the earlier entry stays. An unmeasured
    // region comes after one measured at 4000 ms and after one whose measurement failed, but
    // before one still checking.
    const QList<Case> cases {
        { "nothing connectable", { region(QStringLiteral("a"), Quality::excellent, 10, {}, false) }, std::nullopt, QStringLiteral("none") },
        { "saved and connectable",
            { region(QStringLiteral("a"), Quality::excellent, 10), region(QStringLiteral("b"), Quality::unavailable) },
            QStringLiteral("b"), QStringLiteral("saved:b") },
        { "saved but not connectable",
            { region(QStringLiteral("a"), Quality::medium, 900), region(QStringLiteral("b"), Quality::excellent, 10, {}, false) },
            QStringLiteral("b"), QStringLiteral("best:a") },
        { "better quality wins", { region(QStringLiteral("a"), Quality::good, 400), region(QStringLiteral("b"), Quality::excellent, 300) },
            std::nullopt, QStringLiteral("best:b") },
        { "slow and verySlow compete on latency",
            { region(QStringLiteral("a"), Quality::verySlow, 3000), region(QStringLiteral("b"), Quality::slow, 2500) }, std::nullopt,
            QStringLiteral("best:b") },
        { "equal latency keeps the earlier",
            { region(QStringLiteral("a"), Quality::slow, 2500), region(QStringLiteral("b"), Quality::verySlow, 2500) }, std::nullopt,
            QStringLiteral("best:a") },
        { "no latency keeps the earlier", { region(QStringLiteral("a")), region(QStringLiteral("b")) }, std::nullopt,
            QStringLiteral("best:a") },
        { "unmeasured never outranks a measured region",
            { region(QStringLiteral("a"), Quality::medium, std::nullopt, unmeasured),
                region(QStringLiteral("b"), Quality::verySlow, 4000, kHttps) },
            std::nullopt, QStringLiteral("best:b") },
        { "unmeasured stays after a failed measurement",
            { region(QStringLiteral("a"), Quality::medium, std::nullopt, unmeasured),
                region(QStringLiteral("b"), Quality::unavailable, std::nullopt, kProbeFailedStatus) },
            std::nullopt, QStringLiteral("best:b") },
        { "unmeasured goes before a region still checking",
            { region(QStringLiteral("a")), region(QStringLiteral("b"), Quality::medium, std::nullopt, unmeasured) }, std::nullopt,
            QStringLiteral("best:b") },
    };
    for (const Case& test : cases) {
        EXPECT_EQ(idOf(chooseStartupRegion(test.regions, test.saved)), test.expected) << test.name;
    }
}

TEST(RegionChoice, ServerLoadLevel)
{
    // Shortens the calls below, where {} stands for a missing number or colour.
    const auto level = [](std::optional<double> mbps, std::optional<QString> text) {
        return KelvraRegionChoice::serverLoadLevel(mbps, text);
    };
    // A limit belongs to the level above it: 179.9 is level 1 and 180 is level 2, 399.9 is level 3
    // and 400 is level 4.
    EXPECT_EQ(level(179.9, {}), 1);
    EXPECT_EQ(level(180, {}), 2);
    EXPECT_EQ(level(299.9, {}), 2);
    EXPECT_EQ(level(399.9, {}), 3);
    EXPECT_EQ(level(400, {}), 4);
    // Without a number the level is 0, even when a colour is given.
    EXPECT_EQ(level({}, QStringLiteral("red")), 0);
    // With a valid number a known colour decides: red makes 50 a level 4, and green makes 500 a
    // level 1.
    EXPECT_EQ(level(50, QStringLiteral("red")), 4);
    EXPECT_EQ(level(50, QStringLiteral("orange")), 3);
    EXPECT_EQ(level(500, QStringLiteral("green")), 1);
    // Colours are matched with their case. "Red" is not known, so the number decides and 50 gives
    // level 1.
    EXPECT_EQ(level(50, QStringLiteral("Red")), 1);
    // A negative, infinite or NaN load counts as no load at all, and a colour does not rescue it.
    EXPECT_EQ(level(-1, QStringLiteral("red")), 0);
    EXPECT_EQ(level(std::numeric_limits<double>::infinity(), {}), 0);
    EXPECT_EQ(level(std::numeric_limits<double>::quiet_NaN(), {}), 0);
}

TEST(LatencyTestMode, SixArgumentsSwitchTheMeasurementOff)
{
    using KelvraLatencyTestMode::isActive;
    // The value is part of the match. The URL test argument counts with "sweden" but not with
    // "norway" below, the harness argument needs its "=1", and the TLS argument counts only
    // without a value.
    for (const char* argument : { "-KELVRA_LATENCY_HARNESS=1", "-KELVRA_URLTEST_POC=sweden", "-KELVRA_URLTEST_PRODUCTION_POC=x",
             "-KELVRA_URLTEST_SEQUENCE_POC", "-KELVRA_REALITY_TLS_POC", "-KELVRA_SERVER_RESPONSE_POC=" }) {
        EXPECT_TRUE(isActive({ QStringLiteral("kelvra"), QString::fromLatin1(argument) })) << argument;
    }
    // Near misses of the accepted arguments, among them one without the leading dash and an
    // ordinary test runner option.
    for (const char* argument : { "-KELVRA_URLTEST_POC=norway", "-KELVRA_REALITY_TLS_POC=1", "-KELVRA_LATENCY_HARNESS",
             "KELVRA_REALITY_TLS_POC", "--gtest_filter=*" }) {
        EXPECT_FALSE(isActive({ QStringLiteral("kelvra"), QString::fromLatin1(argument) })) << argument;
    }
}
