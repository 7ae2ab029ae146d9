#pragma once
// The per-application rules editor's state and flows, apart from its widgets: a draft of
// the saved per-application policy that the user edits (adding, changing an action,
// deleting), the candidate lists to add from, the tunnel service's filter report with the
// state of the saved rules it gives, and the operations that save the draft, apply it to a
// running tunnel, set up the tunnel service and helper, and recover an unreadable rules
// file. Nothing reaches the rules file before a save.
//
// The view calls appear() each time it is shown (the draft is reloaded, the candidates
// loaded, one status refresh and the status poll started) and disappear() when it is hidden
// (the poll ends). Operations run as tasks that outlive the editor: they reach the model
// only through a QPointer and end quietly once it is gone. `working` keeps a second
// operation out while one runs. Main thread.

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterApplyState.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterCandidateFilter.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterEnvironment.h"
#include "Library/core/CancellationToken.h"
#include "Library/storage/KelvraAppFilterPolicy.h"
#include "Library/tunnel/KelvraAppFilterStatus.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraMacAppFilterViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraAppFilterPolicy draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QList<kelvra::KelvraAppFilterCandidate> installed READ installed NOTIFY candidatesChanged)
    Q_PROPERTY(QList<kelvra::KelvraAppFilterCandidate> programs READ programs NOTIFY candidatesChanged)
    Q_PROPERTY(bool loadingApps READ loadingApps NOTIFY loadingAppsChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraAppFilterStatus> extensionStatus READ extensionStatus NOTIFY statusChanged)
    Q_PROPERTY(bool statusChecked READ statusChecked NOTIFY statusChanged)
    Q_PROPERTY(bool refreshingStatus READ refreshingStatus NOTIFY refreshingStatusChanged)
    Q_PROPERTY(QUuid statusGeneration READ statusGeneration NOTIFY statusGenerationChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraAppFilterRule> pendingDelete READ pendingDelete NOTIFY pendingDeleteChanged)
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY confirmDiscardChanged)
    Q_PROPERTY(bool showLimits READ showLimits WRITE setShowLimits NOTIFY showLimitsChanged)

public:
    using ApplyState = KelvraMacAppFilterApplyState;

    // The coordinator's names of the two tunnel operations.
    static inline const QString prepareOperation = QStringLiteral("operation");
    static inline const QString applyOperation = QStringLiteral("apply-app-filter");

    KelvraMacAppFilterViewModel(KelvraMacAppFilterEnvironment environment, std::function<void()> onBack,
        QObject* parent = nullptr);
    ~KelvraMacAppFilterViewModel() override;

    const KelvraMacAppFilterEnvironment& environment() const { return m_environment; }

    // ---- State ----

    const KelvraAppFilterPolicy& draft() const { return m_draft; }
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    const QList<KelvraAppFilterCandidate>& installed() const { return m_installed; }
    const QList<KelvraAppFilterCandidate>& programs() const { return m_programs; }
    bool loadingApps() const { return m_loadingApps; }
    // The last accepted filter report of the tunnel service.
    const std::optional<KelvraAppFilterStatus>& extensionStatus() const { return m_extensionStatus; }
    // A report was accepted since the tunnel was last seen down.
    bool statusChecked() const { return m_statusChecked; }
    bool refreshingStatus() const { return m_refreshingStatus; }
    // The epoch of status requests: an answer that arrives in another one is dropped.
    const QUuid& statusGeneration() const { return m_statusGeneration; }
    bool working() const { return m_working; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<KelvraAppFilterRule>& pendingDelete() const { return m_pendingDelete; }
    bool confirmDiscard() const { return m_confirmDiscard; }
    bool showLimits() const { return m_showLimits; }
    void setShowLimits(bool show);

    // ---- Derived ----

    const KelvraAppFilterPolicy& savedPolicy() const;
    std::optional<QString> loadError() const;
    KelvraRoutingMode routingMode() const;
    // The routing mode's name in the interface language.
    QString routingModeName() const;
    bool hasUnsavedChanges() const { return m_draft != savedPolicy(); }
    // An installed profile whose tunnel is connected or reasserting.
    bool isConnected() const;
    // Save and Save-and-apply may be pressed.
    bool canSave() const;
    // "Save and apply now" is offered.
    bool offersSaveAndApply() const;
    // Adding, pickers and deleting may be used.
    bool canEditRules() const { return !m_working && !loadError(); }

    // The draft's rules that match the search, in order.
    QList<KelvraAppFilterRule> filteredRules() const;
    static bool ruleMatches(const KelvraAppFilterRule& rule, const QString& search);
    // The candidates still on offer, after the draft's rules and the search.
    QList<KelvraAppFilterCandidate> filteredPrograms() const;
    QList<KelvraAppFilterCandidate> filteredApplications() const;
    // Whether a candidate is on offer, ignoring the search.
    bool offers(const KelvraAppFilterCandidate& candidate) const;

    // The digest the tunnel service should report for the saved rules. Kept until the
    // saved policy, the routing policy or the file's readability changes, or a poll.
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

    // ---- Life of the view ----

    void appear();
    void disappear();
    bool shown() const { return m_shown; }

    // ---- Leaving, editing, deleting ----

    // The top bar's back action: nothing while working; the discard question with unsaved
    // changes; else onBack.
    void back();
    void keepEditing();
    void discardChanges();
    // The action picker of a rule row: only the draft changes.
    KelvraAppFilterAction ruleAction(const KelvraAppFilterRule& rule) const;
    void setRuleAction(const QUuid& id, KelvraAppFilterAction action);
    void requestDelete(const KelvraAppFilterRule& rule);
    void confirmDelete();
    void cancelDelete();

    // ---- Operations (each a task that outlives the editor; awaiting is optional) ----

    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> save(bool apply);
    QCoro::Task<void> applyNow();
    // Throws CancelledError when nothing could be attempted (no running tunnel, coordinator
    // busy) or the operation gave up; otherwise the operation's error.
    QCoro::Task<void> applyToRunningTunnel();
    QCoro::Task<void> setUpSystemComponents();
    void startOver();
    QCoro::Task<void> loadCandidates();
    // Inspects the file and puts its rule into the draft: in the place of a rule for the
    // same program (keeping that rule's id and creation date), else at the end.
    QCoro::Task<void> addRule(QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action);
    QCoro::Task<void> addCandidate(const KelvraAppFilterCandidate& candidate, KelvraAppFilterAction action);

Q_SIGNALS:
    void draftChanged();
    void searchChanged();
    void candidatesChanged();
    void loadingAppsChanged();
    void statusChanged();
    void refreshingStatusChanged();
    void statusGenerationChanged();
    void workingChanged();
    void noticeChanged();
    void errorChanged();
    void pendingDeleteChanged();
    void confirmDiscardChanged();
    void showLimitsChanged();
    // The saved policy, its readability, the routing policy, the tunnel or the helper changed.
    void environmentChanged();

private:
    struct DigestCache {
        QString savedRevision;
        QString routingRevision;
        bool unreadable = false;
        ApplyState::ExpectedDigest value;
    };

    void observeEnvironment();
    void environmentMoved();
    void invalidateDigest() { m_digest.reset(); }

    using Self = QPointer<KelvraMacAppFilterViewModel>;
    static QCoro::Task<void> runRefresh(Self self);
    static QCoro::Task<void> runPoll(Self self, CancellationToken token);
    static QCoro::Task<void> runSave(Self self, bool apply);
    static QCoro::Task<void> saveWhileRunning(Self self, bool apply);
    static QCoro::Task<void> prepareForNextConnection(Self self);
    static QCoro::Task<void> runApplyNow(Self self);
    static QCoro::Task<void> runApply(Self self);
    static QCoro::Task<void> runSetUp(Self self);
    // Awaits one set-up call. A failure ends set-up: its description goes to `error` (none
    // for a cancellation) and `working` is cleared. False when set-up must end, also when
    // the editor is gone.
    static QCoro::Task<bool> setUpStep(Self self, std::function<QCoro::Task<void>()> step);
    static QCoro::Task<void> runLoadCandidates(Self self);
    static QCoro::Task<void> runAddRule(Self self, QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action);
    // Ends an operation: refreshes the status when asked, then clears `working`.
    static QCoro::Task<void> finish(Self self, bool refresh);
    bool canSetUp() const;
    void insertRule(KelvraAppFilterRule rule);

    void setDraft(KelvraAppFilterPolicy draft);
    void setLoadingApps(bool loading);
    void setStatus(std::optional<KelvraAppFilterStatus> status, bool checked);
    void setRefreshingStatus(bool refreshing);
    void renewStatusGeneration();
    void setWorking(bool working);
    void setNotice(std::optional<QString> notice);
    void setError(std::optional<QString> error);
    void setPendingDelete(std::optional<KelvraAppFilterRule> rule);
    void setConfirmDiscard(bool confirm);

    KelvraMacAppFilterEnvironment m_environment;
    std::function<void()> m_onBack;

    KelvraAppFilterPolicy m_draft;
    QString m_search;
    QList<KelvraAppFilterCandidate> m_installed;
    QList<KelvraAppFilterCandidate> m_programs;
    bool m_loadingApps = true;
    std::optional<KelvraAppFilterStatus> m_extensionStatus;
    bool m_statusChecked = false;
    bool m_refreshingStatus = false;
    QUuid m_statusGeneration = QUuid::createUuid();
    bool m_working = false;
    std::optional<QString> m_notice;
    std::optional<QString> m_error;
    std::optional<KelvraAppFilterRule> m_pendingDelete;
    bool m_confirmDiscard = false;
    bool m_showLimits = false;

    // What the draft's rules cover, gathered when the draft changes.
    KelvraMacAppFilterCandidateFilter m_coverage;
    // The programs' paths with their links resolved, read with the lists.
    KelvraMacAppFilterCandidateFilter::ResolvedPaths m_resolvedPaths;
    mutable std::optional<DigestCache> m_digest;
    mutable int m_digestComputations = 0;
    bool m_shown = false;
    // Cancelled when the view is hidden: ends the poll.
    std::optional<CancellationToken> m_poll;
};

} // namespace kelvra
