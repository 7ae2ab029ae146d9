#pragma once
// The outbound groups of the running engine as the groups page shows them: every report of
// the shared command client merged with what the user did here (groups expanded or
// collapsed, selections the engine has not confirmed yet), and the three group commands
// (select an outbound, expand or collapse, URL test), each on a one-shot client of its own.
// A refused command becomes the alert. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/tunnel/OutboundGroup.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

class CommandTarget;

class GroupListViewModel : public BaseViewModel {
    Q_OBJECT

public:
    static inline const QString selectAction = QStringLiteral("select outbound");
    static inline const QString expandAction = QStringLiteral("update group expansion");
    static inline const QString urlTestAction = QStringLiteral("run URL test");

    // Loading until the first report.
    // Commands go to the engine `target` controls; this device's for none.
    explicit GroupListViewModel(const CommandTarget* target = nullptr, QObject* parent = nullptr);

    const QList<OutboundGroup>& groups() const { return m_groups; }
    void setGroups(QList<OutboundGroup> groups);
    // The group with `tag`, or null.
    const OutboundGroup* group(const QString& tag) const;
    // Selections sent and not yet reported back, by group tag.
    const QHash<QString, QString>& pendingSelections() const { return m_pending; }

    // The two sample groups, in screenshot mode only.
    void loadSampleGroups();
    // Merges one report; an absent report changes nothing. A tag reported twice counts once,
    // the first time.
    void updateGroups(const std::optional<QList<ZovavuOutboundGroup>>& report);
    // Shows the selection at once and sends it. When the engine refuses, the group shows
    // its last reported selection again.
    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    QCoro::Task<void> sendSelectOutbound(QString groupTag, QString outboundTag);
    // Flips the group's expansion here (it then wins over the engine's flag) and sends it.
    void toggleExpand(const QString& groupTag);
    QCoro::Task<void> sendGroupExpand(QString groupTag, bool isExpand);
    void urlTest(const QString& groupTag);
    QCoro::Task<void> sendURLTest(QString groupTag);

Q_SIGNALS:
    void groupsChanged();

private:
    OutboundGroup* findGroup(const QString& tag);
    void selectionRefused(const QString& groupTag, const QString& outboundTag);

    const CommandTarget* m_target;
    QList<OutboundGroup> m_groups;
    QHash<QString, QString> m_pending;
    // The selection each group had in the engine's latest report.
    QHash<QString, QString> m_reportedSelection;
};

} // namespace kelvra
