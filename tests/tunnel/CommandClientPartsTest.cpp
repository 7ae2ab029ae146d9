// The command client's parts on their own: what the engine's stream events change, and the
// link giving up when no host answers.

#include "Library/tunnel/CommandStreamLink.h"
#include "Library/tunnel/CommandStreamReports.h"
#include "Library/tunnel/TunnelCodec.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Change = CommandStreamReports::Change;

// Feeds encoded stream events to CommandStreamReports without an engine and checks both the list
// of changes each event returns and the state it leaves, then opens a CommandStreamLink where no
// host answers. The reports object is stateful, so the order of events matters: later expectations
// build on earlier ones. This helper encodes a log event with the given number of lines, numbered
// from 0.
QJsonObject logsEvent(int lines)
{
    QList<ZovavuLogEntry> entries;
    for (int i = 0; i < lines; ++i) {
        entries.append({ 3, QStringLiteral("line %1").arg(i) });
    }
    return { { "entries", TunnelCodec::encode(entries) } };
}

TEST(CommandStreamReports, EachEventSaysWhatItChanged)
{
    // The argument is the number of log lines to keep, here 3.
    CommandStreamReports reports(3);
    ZovavuStatusMessage status;
    status.uplink = 7;
    status.downlink = 9;
    const struct {
        const char* name;
        QJsonObject data;
        QList<Change> changes;
    } events[] = {
        { "status", TunnelCodec::encode(status), { Change::status } },
        { "logs", logsEvent(2), { Change::logs, Change::initialLogs } },
        { "logs", logsEvent(2), { Change::logs } },
        { "logs.level", { { "level", 2 } }, { Change::defaultLogLevel } },
        { "clashMode.initialize", { { "modes", QJsonArray { "Rule", "Global" } }, { "current", "Rule" } }, { Change::clashMode } },
        { "clashMode.update", { { "mode", "Global" } }, { Change::clashMode } },
        { "groups", { { "groups", QJsonArray() } }, { Change::groups } },
        { "outbounds", { { "outbounds", QJsonArray() } }, { Change::outbounds } },
        { "disconnected", {}, { Change::disconnected } },
        { "unknown", {}, {} },
    };
    // All rows go to the same reports object in table order. That is why the first logs event also
    // reports initialLogs and the identical second one does not, and why the clash mode ends as
    // Global. An unknown event changes nothing.
    for (const auto& event : events) {
        SCOPED_TRACE(event.name);
        EXPECT_EQ(reports.apply(QString::fromLatin1(event.name), event.data), event.changes);
    }
    ASSERT_TRUE(reports.status().has_value());
    EXPECT_EQ(reports.uplinkHistory(), QList<double> { 7 });
    EXPECT_EQ(reports.downlinkHistory(), QList<double> { 9 });
    // Four lines came, the newest three stay; the count keeps them all.
    EXPECT_EQ(reports.logs().entries.size(), 3);
    EXPECT_EQ(reports.logs().totalCount, 4);
    EXPECT_EQ(reports.defaultLogLevel(), 2);
    EXPECT_EQ(reports.clashModes(), (QStringList { QStringLiteral("Rule"), QStringLiteral("Global") }));
    EXPECT_EQ(reports.clashMode(), QStringLiteral("Global"));
    ASSERT_TRUE(reports.groups().has_value());

    // Another engine: nothing of this one stays but the log level and the lines.
    reports.forgetEngine();
    EXPECT_FALSE(reports.status().has_value());
    EXPECT_TRUE(reports.uplinkHistory().isEmpty());
    EXPECT_FALSE(reports.groups().has_value());
    EXPECT_TRUE(reports.clashModes().isEmpty());
    EXPECT_FALSE(reports.initialLogsReceived());
    EXPECT_EQ(reports.defaultLogLevel(), 2);
    EXPECT_EQ(reports.logs().entries.size(), 3);
    // Forgetting the engine resets the first-batch mark, so the next log lines count as initial
    // again even though older lines are still kept.
    EXPECT_EQ(reports.apply(QStringLiteral("logs"), logsEvent(1)), (QList<Change> { Change::logs, Change::initialLogs }));
}

TEST(CommandStreamReports, TheTrafficHistoryKeepsTheNewestFigures)
{
    CommandStreamReports reports(10);
    // Sends five figures more than fit. The values run from 0 to kHistoryLength + 4, so 0 to 4
    // fall out, 5 becomes the oldest and kHistoryLength + 4 the newest.
    for (int i = 0; i < CommandStreamReports::kHistoryLength + 5; ++i) {
        ZovavuStatusMessage status;
        status.uplink = i;
        reports.apply(QStringLiteral("status"), TunnelCodec::encode(status));
    }
    ASSERT_EQ(reports.uplinkHistory().size(), CommandStreamReports::kHistoryLength);
    EXPECT_EQ(reports.uplinkHistory().first(), 5);
    EXPECT_EQ(reports.uplinkHistory().last(), CommandStreamReports::kHistoryLength + 4);
}

TEST(CommandStreamLink, WithoutAHostItGivesUpAndSaysWhy)
{
    // No kelvra-system serves this test's home.
    CommandStreamLink link;
    QSignalSpy failed(&link, &CommandStreamLink::failureChanged);
    link.open(std::nullopt, {});
    EXPECT_TRUE(link.isConnecting());
    // The link goes on trying for a while before it gives up, hence the long limit.
    ASSERT_TRUE(waitUntil([&] { return !link.isConnecting(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(link.isConnected());
    ASSERT_TRUE(link.failure().has_value());
    EXPECT_EQ(link.failure()->code, TunnelError::notRunning);
    // The whole series of tries ends in one signal, not one for each try.
    EXPECT_EQ(failed.size(), 1);

    // Opening again clears the reason while it tries; closing stops trying.
    link.open(std::nullopt, {});
    EXPECT_FALSE(link.failure().has_value());
    link.close();
    EXPECT_FALSE(link.isConnecting());
}

} // namespace
} // namespace kelvra::test
