#pragma once
// The per-application policy the editor edits: a copy of the saved policy that changes by
// adding, changing a rule's action and deleting (with the rule whose deletion waits for the
// user's confirmation), and reaches the rules file only through a save. It keeps what its
// rules cover, so the candidate lists leave those out without gathering it per keystroke.
// Unsaved changes are the difference between the whole draft and the saved policy; there is
// no separate dirty flag. Main thread.

#include "ApplicationLibrary/routing/KelvraAppFilterCandidateFilter.h"
#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraAppFilterStore;

class KelvraAppFilterDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraAppFilterPolicy policy READ policy NOTIFY draftChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraAppFilterRule> pendingDelete READ pendingDelete NOTIFY pendingDeleteChanged)

public:
    // Starts as the empty policy; `store` holds the saved one.
    explicit KelvraAppFilterDraft(KelvraAppFilterStore& store, QObject* parent = nullptr);

    const KelvraAppFilterPolicy& policy() const { return m_policy; }
    const std::optional<KelvraAppFilterRule>& pendingDelete() const { return m_pendingDelete; }
    // What the draft's rules cover.
    const KelvraAppFilterCandidateFilter& coverage() const { return m_coverage; }
    bool hasUnsavedChanges() const;
    // The draft becomes the saved policy.
    void reload();

    // The draft's rules that match the search, in order.
    QList<KelvraAppFilterRule> filteredRules(const QString& search) const;
    // The search trimmed of spaces and tabs is blank, or the rule's name, desktop-file id,
    // desktop entry or one of its matched paths contains it, ignoring case.
    static bool ruleMatches(const KelvraAppFilterRule& rule, const QString& search);

    // The action of the drafted rule with `rule`'s id; `rule`'s own once the draft lost it.
    KelvraAppFilterAction ruleAction(const KelvraAppFilterRule& rule) const;
    // Nothing when the draft no longer holds the rule.
    void setRuleAction(const QUuid& id, KelvraAppFilterAction action);
    // In the place of a rule for the same program (keeping that rule's id and creation
    // date), else at the end.
    void insert(KelvraAppFilterRule rule);

    void requestDelete(const KelvraAppFilterRule& rule);
    // Removes every rule with the pending rule's id.
    void confirmDelete();
    void cancelDelete();

Q_SIGNALS:
    void draftChanged();
    void pendingDeleteChanged();

private:
    void setPolicy(KelvraAppFilterPolicy policy);
    void setPendingDelete(std::optional<KelvraAppFilterRule> rule);

    KelvraAppFilterStore& m_store;
    KelvraAppFilterPolicy m_policy;
    std::optional<KelvraAppFilterRule> m_pendingDelete;
    KelvraAppFilterCandidateFilter m_coverage;
};

} // namespace kelvra
