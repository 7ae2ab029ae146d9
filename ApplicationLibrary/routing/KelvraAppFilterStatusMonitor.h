#pragma once
// Whether the saved per-application rules are in force: the tunnel service's last filter
// report, asked when the editor is shown, every poll interval while it is shown and after
// each operation, one request at a time; the digest that report should name for the saved
// rules; and the state, counts and helper lines the status panel shows from them.
//
// Requests belong to an epoch (`statusGeneration`): an answer that arrives in another one,
// or that crossed a disconnection or a reconnection, is dropped. The epoch is renewed when a
// refresh finds the tunnel down and when the rules are applied to a running tunnel. The
// digest is kept until the saved policy, the routing policy or the file's readability
// changes, or a poll, so a keystroke does not build a snapshot. Main thread.

#include "ApplicationLibrary/routing/KelvraAppFilterApplyState.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"
#include "Library/core/CancellationToken.h"
#include "Library/tunnel/KelvraAppFilterStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraAppFilterDraft;

class KelvraAppFilterStatusMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<kelvra::KelvraAppFilterStatus> extensionStatus READ extensionStatus NOTIFY statusChanged)
    Q_PROPERTY(bool statusChecked READ statusChecked NOTIFY statusChanged)
    Q_PROPERTY(bool refreshingStatus READ refreshingStatus NOTIFY refreshingStatusChanged)
    Q_PROPERTY(QUuid statusGeneration READ statusGeneration NOTIFY statusGenerationChanged)

public:
    using ApplyState = KelvraAppFilterApplyState;

    // `draft` tells whether there are unsaved changes, which decide the state first.
    KelvraAppFilterStatusMonitor(const KelvraAppFilterEditorEnvironment& environment, const KelvraAppFilterDraft& draft,
        QObject* parent = nullptr);
    ~KelvraAppFilterStatusMonitor() override;

    // The last accepted filter report of the tunnel service.
    const std::optional<KelvraAppFilterStatus>& extensionStatus() const { return m_extensionStatus; }
    // A report was accepted since the tunnel was last seen down.
    bool statusChecked() const { return m_statusChecked; }
    bool refreshingStatus() const { return m_refreshingStatus; }
    const QUuid& statusGeneration() const { return m_statusGeneration; }
    // An installed profile whose tunnel is connected or reasserting.
    bool isConnected() const;

    // Asks the tunnel service for its report; with the tunnel down, begins a new epoch and
    // forgets the report instead.
    QCoro::Task<void> refresh();
    // Begins a new epoch and forgets the report: answers under way describe older rules.
    void renewEpoch();
    // Refreshes every poll interval until stopPoll() (or a new startPoll()).
    void startPoll();
    void stopPoll();

    // The digest the tunnel service should report for the saved rules.
    ApplyState::ExpectedDigest expectedSnapshotSHA256() const;
    ApplyState applyState() const;
    // "Connections checked: …", shown with a report that names loaded rules while connected.
    std::optional<QString> countsLine() const;
    // Why the helper keeps the rules from being applied; none when it is enabled.
    std::optional<QString> helperLine() const;
    bool offersSetUp() const;
    bool offersApplyNow() const;
    // How often the expected digest was computed (snapshots built).
    int digestComputations() const { return m_digestComputations; }

Q_SIGNALS:
    void statusChanged();
    void refreshingStatusChanged();
    void statusGenerationChanged();
    // A poll asked again: what is on disk may have changed meanwhile.
    void polled();

private:
    struct DigestCache {
        QString savedRevision;
        QString routingRevision;
        bool unreadable = false;
        ApplyState::ExpectedDigest value;
    };

    using Self = QPointer<KelvraAppFilterStatusMonitor>;
    static QCoro::Task<void> runRefresh(Self self);
    static QCoro::Task<void> runPoll(Self self, CancellationToken token);
    void setStatus(std::optional<KelvraAppFilterStatus> status, bool checked);
    void setRefreshingStatus(bool refreshing);

    const KelvraAppFilterEditorEnvironment& m_environment;
    const KelvraAppFilterDraft& m_draft;
    std::optional<KelvraAppFilterStatus> m_extensionStatus;
    bool m_statusChecked = false;
    bool m_refreshingStatus = false;
    QUuid m_statusGeneration = QUuid::createUuid();
    mutable std::optional<DigestCache> m_digest;
    mutable int m_digestComputations = 0;
    // Cancelled when the poll ends.
    std::optional<CancellationToken> m_poll;
};

} // namespace kelvra
