#pragma once
// The per-application rules editor's state and flows, apart from its widgets, and the front
// of its parts: the draft the user edits (KelvraAppFilterDraft: the rules, the rule whose
// deletion waits for confirmation), adding rules (KelvraAppFilterAdding: the candidate lists
// and the inspection of a chosen file), the status of the saved rules
// (KelvraAppFilterStatusMonitor: the tunnel service's filter report, its epochs and the
// poll), the busy flag with the notice and error lines (KelvraAppFilterWork), saving and
// applying (KelvraAppFilterSaving) and the recovery paths (KelvraAppFilterSystemSetup). The
// front keeps the search, the discard question and the limitations' disclosure, the life of
// the shown view and leaving. Nothing reaches the rules file before a save.
//
// The view calls appear() each time it is shown (the draft is reloaded, the candidates
// loaded, one status refresh and the status poll started) and disappear() when it is hidden
// (the poll ends). Operations run as tasks that outlive the editor: they reach their part
// only through a QPointer and end quietly once it is gone. Main thread.

#include "ApplicationLibrary/routing/KelvraAppFilterAdding.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"
#include "ApplicationLibrary/routing/KelvraAppFilterSaving.h"
#include "ApplicationLibrary/routing/KelvraAppFilterStatusMonitor.h"
#include "ApplicationLibrary/routing/KelvraAppFilterSystemSetup.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterEditorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY confirmDiscardChanged)
    Q_PROPERTY(bool showLimits READ showLimits WRITE setShowLimits NOTIFY showLimitsChanged)

public:
    KelvraAppFilterEditorViewModel(KelvraAppFilterEditorEnvironment environment, std::function<void()> onBack,
        QObject* parent = nullptr);

    const KelvraAppFilterEditorEnvironment& environment() const { return m_environment; }

    // ---- Parts ----

    KelvraAppFilterDraft& rules() { return m_draft; }
    KelvraAppFilterAdding& adding() { return m_adding; }
    KelvraAppFilterStatusMonitor& statusMonitor() { return m_status; }
    KelvraAppFilterWork& work() { return m_work; }
    KelvraAppFilterSaving& saving() { return m_saving; }
    KelvraAppFilterSystemSetup& systemSetup() { return m_setup; }

    // ---- State ----

    const KelvraAppFilterPolicy& draft() const { return m_draft.policy(); }
    bool working() const { return m_work.working(); }
    const std::optional<QString>& notice() const { return m_work.notice(); }
    const std::optional<QString>& error() const { return m_work.error(); }
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    bool confirmDiscard() const { return m_confirmDiscard; }
    bool showLimits() const { return m_showLimits; }
    void setShowLimits(bool show);

    // ---- Derived ----

    std::optional<QString> loadError() const;
    // The routing mode's name in the interface language.
    QString routingModeName() const;
    bool hasUnsavedChanges() const { return m_draft.hasUnsavedChanges(); }
    // Adding, pickers and deleting may be used.
    bool canEditRules() const { return !m_work.working() && !loadError(); }
    // The candidates still on offer, after the draft's rules and the search.
    QList<KelvraAppFilterCandidate> filteredPrograms() const { return m_adding.filteredPrograms(m_search); }
    QList<KelvraAppFilterCandidate> filteredApplications() const { return m_adding.filteredApplications(m_search); }

    // ---- Life of the view ----

    void appear();
    void disappear();
    bool shown() const { return m_shown; }

    // ---- Leaving ----

    // The top bar's back action: nothing while working; the discard question with unsaved
    // changes; else onBack.
    void back();
    void keepEditing();
    void discardChanges();

    // ---- Operations of the parts (each a task that outlives the editor) ----

    QCoro::Task<void> refreshStatus() { return m_status.refresh(); }
    QCoro::Task<void> save(bool apply) { return m_saving.save(apply); }
    QCoro::Task<void> applyNow() { return m_saving.applyNow(); }
    QCoro::Task<void> setUpSystemComponents() { return m_setup.setUpSystemComponents(); }
    void startOver() { m_setup.startOver(); }
    QCoro::Task<void> addRule(QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action)
    {
        return m_adding.addRule(std::move(path), kind, action);
    }

Q_SIGNALS:
    void searchChanged();
    void confirmDiscardChanged();
    void showLimitsChanged();
    // The saved policy, its readability, the routing policy, the tunnel or the helper
    // changed, or a poll asked the status again.
    void environmentChanged();

private:
    void observeEnvironment();
    void setConfirmDiscard(bool confirm);

    const KelvraAppFilterEditorEnvironment m_environment;
    std::function<void()> m_onBack;
    KelvraAppFilterDraft m_draft;
    KelvraAppFilterWork m_work;
    KelvraAppFilterStatusMonitor m_status;
    KelvraAppFilterAdding m_adding;
    KelvraAppFilterSaving m_saving;
    KelvraAppFilterSystemSetup m_setup;
    QString m_search;
    bool m_confirmDiscard = false;
    bool m_showLimits = false;
    bool m_shown = false;
};

} // namespace kelvra
