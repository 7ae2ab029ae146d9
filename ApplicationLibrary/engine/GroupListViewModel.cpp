/*
 * Keeps the list of outbound groups and turns user actions into engine commands. Engine reports
 * enter through updateGroups(), which lays the expansion flags held here and any pending selection
 * over the reported values before setGroups() publishes the result. A selection is shown first and
 * then sent; m_pending holds it across reports until one confirms it or the command fails, and
 * m_reportedSelection supplies the value to go back to. The commands run as coroutines, so reports
 * and further taps can come in while one is waiting.
 */
#include "ApplicationLibrary/engine/GroupListViewModel.h"

#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/tunnel/CommandTarget.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>

namespace kelvra {

namespace {

OutboundGroupItem sampleItem(const char* tag, const char* type, quint16 delay, const QDateTime& now)
{
    return { QString::fromUtf8(tag), QString::fromUtf8(type), now, delay };
}

} // namespace

GroupListViewModel::GroupListViewModel(const CommandTarget* target, QObject* parent)
    : BaseViewModel(parent)
    , m_target(target)
{
    setLoading(true);
}

// The old list goes away here, so a pointer got earlier from group() or findGroup() must not be
// used afterwards.
void GroupListViewModel::setGroups(QList<OutboundGroup> groups)
{
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
}

const OutboundGroup* GroupListViewModel::group(const QString& tag) const
{
    for (const OutboundGroup& group : m_groups) {
        if (group.tag == tag) {
            return &group;
        }
    }
    return nullptr;
}

OutboundGroup* GroupListViewModel::findGroup(const QString& tag) { return const_cast<OutboundGroup*>(std::as_const(*this).group(tag)); }

void GroupListViewModel::loadSampleGroups()
{
    if (!Variant::screenshotMode) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setGroups({
        { QStringLiteral("my_group"), QStringLiteral("selector"), QStringLiteral("server"), true, true,
            { sampleItem("server", "Shadowsocks", 10, now), sampleItem("server2", "WireGuard", 20, now),
                sampleItem("auto", "URLTest", 30, now) } },
        { QStringLiteral("Auto"), QStringLiteral("urltest"), QStringLiteral("Tokyo"), true, false,
            { sampleItem("Tokyo", "Shadowsocks", 10, now), sampleItem("Singapore", "VMess", 20, now),
                sampleItem("Hong Kong", "Trojan", 15, now) } },
    });
    setLoading(false);
}

void GroupListViewModel::updateGroups(const std::optional<QList<ZovavuOutboundGroup>>& report)
{
    if (!report) {
        return;
    }
    // The flag held here wins over the reported one, so the engine's flag counts just for a tag
    // not in the current list. A group collapsed here stays collapsed though the report says
    // expanded.
    QHash<QString, bool> previousExpand;
    for (const OutboundGroup& group : std::as_const(m_groups)) {
        previousExpand.insert(group.tag, group.isExpand);
    }
    QList<OutboundGroup> merged;
    QSet<QString> seen;
    for (const ZovavuOutboundGroup& reported : *report) {
        if (seen.contains(reported.tag)) {
            continue;
        }
        seen.insert(reported.tag);
        OutboundGroup group = OutboundGroup::from(reported);
        // Stored before the pending selection is laid over it. If the engine reports A while B is
        // pending, the group shows B and A is kept for a refusal; once the engine reports B, the
        // pending entry goes.
        m_reportedSelection.insert(group.tag, reported.selected);
        const auto pending = m_pending.constFind(group.tag);
        if (pending != m_pending.cend()) {
            if (*pending == reported.selected) {
                m_pending.erase(pending);
            } else {
                group.selected = *pending;
            }
        }
        const auto expand = previousExpand.constFind(group.tag);
        if (expand != previousExpand.cend()) {
            group.isExpand = *expand;
        }
        merged.append(std::move(group));
    }
    setGroups(std::move(merged));
    setLoading(false);
}

void GroupListViewModel::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    if (OutboundGroup* group = findGroup(groupTag)) {
        group->selected = outboundTag;
        Q_EMIT groupsChanged();
    }
    m_pending.insert(groupTag, outboundTag);
    sendSelectOutbound(groupTag, outboundTag);
}

// The tags are taken by value because the coroutine can outlive the call, and references to the
// caller's strings may be gone when it resumes.
QCoro::Task<void> GroupListViewModel::sendSelectOutbound(QString groupTag, QString outboundTag)
{
    // The model can be destroyed while the command is waiting, so after co_await it is reached
    // through `self` alone.
    QPointer<GroupListViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await CommandTarget::clientOf(m_target)->selectOutbound(groupTag, outboundTag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure || isCancellation(failure)) {
        co_return;
    }
    self->selectionRefused(groupTag, outboundTag);
    self->presentError(failure, selectAction);
}

void GroupListViewModel::selectionRefused(const QString& groupTag, const QString& outboundTag)
{
    // Only what this selection put there: a later selection in the same group stays.
    if (m_pending.value(groupTag) != outboundTag) {
        return;
    }
    m_pending.remove(groupTag);
    OutboundGroup* group = findGroup(groupTag);
    const auto reported = m_reportedSelection.constFind(groupTag);
    // Without a report for this group there is nothing to go back to, and the refused choice stays
    // on show until a report comes.
    if (group && group->selected == outboundTag && reported != m_reportedSelection.cend()) {
        group->selected = *reported;
        Q_EMIT groupsChanged();
    }
}

void GroupListViewModel::toggleExpand(const QString& groupTag)
{
    OutboundGroup* group = findGroup(groupTag);
    if (!group) {
        return;
    }
    group->isExpand = !group->isExpand;
    // Copied before the signal: a slot that replaces the list would leave `group` dangling.
    const bool isExpand = group->isExpand;
    Q_EMIT groupsChanged();
    sendGroupExpand(groupTag, isExpand);
}

// Unlike a refused selection, a failed command does not turn the flag back here.
QCoro::Task<void> GroupListViewModel::sendGroupExpand(QString groupTag, bool isExpand)
{
    co_await runWithAlert([target = m_target, groupTag, isExpand]() -> QCoro::Task<void> {
        co_await CommandTarget::clientOf(target)->setGroupExpand(groupTag, isExpand);
    }, expandAction);
}

void GroupListViewModel::urlTest(const QString& groupTag) { sendURLTest(groupTag); }

QCoro::Task<void> GroupListViewModel::sendURLTest(QString groupTag)
{
    co_await runWithAlert([target = m_target, groupTag]() -> QCoro::Task<void> { co_await CommandTarget::clientOf(target)->urlTest(groupTag); },
        urlTestAction);
}

} // namespace kelvra
