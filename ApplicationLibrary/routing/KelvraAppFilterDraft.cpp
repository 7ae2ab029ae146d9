/*
 * Holds an editable copy of the saved policy together with a filter built from its rules. The
 * editing methods copy the policy, change the copy and hand it to setPolicy(), the one place that
 * replaces the draft, rebuilds the filter and emits draftChanged(). Deleting takes two steps:
 * requestDelete() remembers the rule, then confirmDelete() or cancelDelete() settles it.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"

#include <algorithm>

namespace kelvra {

// m_coverage reads m_policy, so m_policy must stay declared before it in the class. Until reload()
// the draft is empty and counts as changed if the saved policy is not.
KelvraAppFilterDraft::KelvraAppFilterDraft(KelvraAppFilterStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_coverage(m_policy)
{
}

// Changing an action and then setting it back leaves no unsaved change, as only the contents are
// compared.
bool KelvraAppFilterDraft::hasUnsavedChanges() const { return m_policy != m_store.policy(); }

void KelvraAppFilterDraft::reload() { setPolicy(m_store.policy()); }

QList<KelvraAppFilterRule> KelvraAppFilterDraft::filteredRules(const QString& search) const
{
    QList<KelvraAppFilterRule> rules;
    for (const KelvraAppFilterRule& rule : m_policy.rules) {
        if (ruleMatches(rule, search)) {
            rules.append(rule);
        }
    }
    return rules;
}

bool KelvraAppFilterDraft::ruleMatches(const KelvraAppFilterRule& rule, const QString& search)
{
    const QString query = KelvraAppFilterCandidateFilter::query(search);
    if (query.isEmpty()) {
        return true;
    }
    // Gives a pointer into the rule, or null for a missing text; taking the optional by reference
    // keeps that pointer valid for the call below.
    const auto optionalText = [](const std::optional<QString>& text) { return text ? &*text : nullptr; };
    if (KelvraAppFilterCandidateFilter::anyContains(
            { &rule.displayName, optionalText(rule.bundleIdentifier), optionalText(rule.bundlePath) }, query)) {
        return true;
    }
    return std::any_of(rule.resolvedExecutablePaths.begin(), rule.resolvedExecutablePaths.end(),
        [&query](const QString& path) { return path.contains(query, Qt::CaseInsensitive); });
}

KelvraAppFilterAction KelvraAppFilterDraft::ruleAction(const KelvraAppFilterRule& rule) const
{
    for (const KelvraAppFilterRule& drafted : m_policy.rules) {
        if (drafted.id == rule.id) {
            return drafted.action;
        }
    }
    return rule.action;
}

void KelvraAppFilterDraft::setRuleAction(const QUuid& id, KelvraAppFilterAction action)
{
    KelvraAppFilterPolicy draft = m_policy;
    for (KelvraAppFilterRule& rule : draft.rules) {
        if (rule.id == id) {
            rule.action = action;
            setPolicy(std::move(draft));
            return;
        }
    }
}

// With rules A, B and C, a new rule with B's identity key takes B's place, keeping its id and
// creation date while its other fields win; a rule with a new key becomes the fourth.
void KelvraAppFilterDraft::insert(KelvraAppFilterRule rule)
{
    KelvraAppFilterPolicy draft = m_policy;
    const QString key = rule.identityKey();
    for (KelvraAppFilterRule& existing : draft.rules) {
        if (existing.identityKey() == key) {
            rule.id = existing.id;
            rule.createdAt = existing.createdAt;
            existing = std::move(rule);
            setPolicy(std::move(draft));
            return;
        }
    }
    draft.rules.append(std::move(rule));
    setPolicy(std::move(draft));
}

void KelvraAppFilterDraft::requestDelete(const KelvraAppFilterRule& rule) { setPendingDelete(rule); }

// If the draft has already lost the rule, nothing is removed and only the pending rule is cleared.
void KelvraAppFilterDraft::confirmDelete()
{
    if (m_pendingDelete) {
        KelvraAppFilterPolicy draft = m_policy;
        const QUuid id = m_pendingDelete->id;
        draft.rules.removeIf([&id](const KelvraAppFilterRule& rule) { return rule.id == id; });
        setPolicy(std::move(draft));
    }
    setPendingDelete(std::nullopt);
}

void KelvraAppFilterDraft::cancelDelete() { setPendingDelete(std::nullopt); }

void KelvraAppFilterDraft::setPolicy(KelvraAppFilterPolicy policy)
{
    if (m_policy != policy) {
        m_policy = std::move(policy);
        // The filter is rebuilt before the signal, so listeners that ask for the candidates see
        // the new rules and their coverage together. It reads m_policy because the argument has
        // been moved from.
        m_coverage = KelvraAppFilterCandidateFilter(m_policy);
        Q_EMIT draftChanged();
    }
}

void KelvraAppFilterDraft::setPendingDelete(std::optional<KelvraAppFilterRule> rule)
{
    if (m_pendingDelete != rule) {
        m_pendingDelete = std::move(rule);
        Q_EMIT pendingDeleteChanged();
    }
}

} // namespace kelvra
