/*
 * Keeps a small state machine that turns failed requests and the region's measured reachability
 * into at most one issue. A success or a change of connection clears count and issue, and other
 * accepted input derives the issue afresh.
 */
#include "ApplicationLibrary/regions/KelvraDataPlaneHealth.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

constexpr qint64 kFailuresForIssue = 2;

constexpr KelvraRawValueTable<KelvraDataPlaneHealth::Issue, 2> kDataPlaneHealthTable { {
    std::pair { KelvraDataPlaneHealth::Issue::nodeUnreachable, "nodeUnreachable" },
    std::pair { KelvraDataPlaneHealth::Issue::noTraffic, "noTraffic" },
} };

} // namespace

void KelvraDataPlaneHealth::deriveIssue()
{
    if (!tunnelConnected || consecutiveFailures < kFailuresForIssue) {
        issue.reset();
    } else {
        // Only a measured `false` blames the server; `true` and no measurement both give
        // `noTraffic`.
        issue = selectedNodeReachable == false ? Issue::nodeUnreachable : Issue::noTraffic;
    }
}

void KelvraDataPlaneHealth::setTunnelConnected(bool connected)
{
    if (connected == tunnelConnected) {
        return;
    }
    tunnelConnected = connected;
    // The reachability is kept, so it still counts after a reconnect.
    consecutiveFailures = 0;
    issue.reset();
}

void KelvraDataPlaneHealth::setSelectedNodeReachable(std::optional<bool> reachable)
{
    selectedNodeReachable = reachable;
    // After two failures without a measurement the issue is `noTraffic`; a later `false` turns it
    // into `nodeUnreachable` without another failure.
    deriveIssue();
}

void KelvraDataPlaneHealth::recordProbe(bool success)
{
    if (!tunnelConnected) {
        return;
    }
    if (success) {
        consecutiveFailures = 0;
        issue.reset();
        return;
    }
    ++consecutiveFailures;
    deriveIssue();
}

QString rawValue(std::optional<KelvraDataPlaneHealth::Issue> issue)
{
    return issue ? kDataPlaneHealthTable.rawValue(*issue) : QStringLiteral("none");
}

std::optional<KelvraDataPlaneHealth::Issue> dataPlaneIssueFromRawValue(const QString& text) { return kDataPlaneHealthTable.fromRawValue(text); }

} // namespace kelvra
