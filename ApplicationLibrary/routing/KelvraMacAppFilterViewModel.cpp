// The editor's state, its life as a shown view, leaving, editing and filtering.

#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraMacAppFilterWords;

// The draft starts as a default policy, and appear() copies the saved one into it. m_coverage is
// built from m_draft in the initialiser list, which works because the header declares m_draft
// first; moving it above would read an unconstructed draft.
KelvraMacAppFilterViewModel::KelvraMacAppFilterViewModel(KelvraMacAppFilterEnvironment environment,
    std::function<void()> onBack, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_onBack(std::move(onBack))
    , m_coverage(m_draft)
{
    observeEnvironment();
}

KelvraMacAppFilterViewModel::~KelvraMacAppFilterViewModel()
{
    if (m_poll) {
        m_poll->cancel();
    }
}

// Two groups of signals: what the expected digest depends on goes through environmentMoved(),
// while tunnel and helper changes leave the cached digest alone and only announce themselves.
// Passing `this` as context ends each connection with the model, so the captured pointer is not
// used after destruction.
void KelvraMacAppFilterViewModel::observeEnvironment()
{
    const auto moved = [this] { environmentMoved(); };
    connect(&m_environment.store, &KelvraAppFilterStore::policyChanged, this, moved);
    connect(&m_environment.store, &KelvraAppFilterStore::loadErrorChanged, this, moved);
    connect(&m_environment.routing, &KelvraRoutingStore::policyChanged, this, moved);
    const auto changed = [this] { Q_EMIT environmentChanged(); };
    TunnelControl& tunnel = m_environment.tunnel;
    connect(&tunnel, &TunnelControl::hasProfileChanged, this, changed);
    connect(&tunnel, &TunnelControl::statusChanged, this, changed);
    connect(&tunnel, &TunnelControl::connectedDateChanged, this, changed);
    connect(&tunnel, &TunnelControl::isBusyChanged, this, changed);
    connect(&HelperServiceManager::shared(), &HelperServiceManager::rootHelperStatusChanged, this, changed);
}

void KelvraMacAppFilterViewModel::environmentMoved()
{
    // Dropped before the signal, so that a listener asking for the expected digest again does not
    // get the old one.
    invalidateDigest();
    Q_EMIT environmentChanged();
}

// ---- State ----

void KelvraMacAppFilterViewModel::setSearch(const QString& search)
{
    if (m_search != search) {
        m_search = search;
        Q_EMIT searchChanged();
    }
}

void KelvraMacAppFilterViewModel::setShowLimits(bool show)
{
    if (m_showLimits != show) {
        m_showLimits = show;
        Q_EMIT showLimitsChanged();
    }
}

// The coverage is rebuilt before draftChanged goes out, because listeners may call
// filteredPrograms() or filteredApplications() at once and must not see lists for the previous
// draft. An equal draft emits nothing.
void KelvraMacAppFilterViewModel::setDraft(KelvraAppFilterPolicy draft)
{
    if (m_draft != draft) {
        m_draft = std::move(draft);
        m_coverage = KelvraMacAppFilterCandidateFilter(m_draft);
        Q_EMIT draftChanged();
    }
}

void KelvraMacAppFilterViewModel::setLoadingApps(bool loading)
{
    if (m_loadingApps != loading) {
        m_loadingApps = loading;
        Q_EMIT loadingAppsChanged();
    }
}

// The report and its flag change together under one signal, so a listener cannot see a new report
// beside an old flag.
void KelvraMacAppFilterViewModel::setStatus(std::optional<KelvraAppFilterStatus> status, bool checked)
{
    if (m_extensionStatus != status || m_statusChecked != checked) {
        m_extensionStatus = std::move(status);
        m_statusChecked = checked;
        Q_EMIT statusChanged();
    }
}

void KelvraMacAppFilterViewModel::setRefreshingStatus(bool refreshing)
{
    if (m_refreshingStatus != refreshing) {
        m_refreshingStatus = refreshing;
        Q_EMIT refreshingStatusChanged();
    }
}

// Emits without comparing, unlike the other setters, since a fresh UUID differs from the last.
void KelvraMacAppFilterViewModel::renewStatusGeneration()
{
    m_statusGeneration = QUuid::createUuid();
    Q_EMIT statusGenerationChanged();
}

void KelvraMacAppFilterViewModel::setWorking(bool working)
{
    if (m_working != working) {
        m_working = working;
        Q_EMIT workingChanged();
    }
}

void KelvraMacAppFilterViewModel::setNotice(std::optional<QString> notice)
{
    if (m_notice != notice) {
        m_notice = std::move(notice);
        Q_EMIT noticeChanged();
    }
}

void KelvraMacAppFilterViewModel::setError(std::optional<QString> error)
{
    if (m_error != error) {
        m_error = std::move(error);
        Q_EMIT errorChanged();
    }
}

void KelvraMacAppFilterViewModel::setPendingDelete(std::optional<KelvraAppFilterRule> rule)
{
    if (m_pendingDelete != rule) {
        m_pendingDelete = std::move(rule);
        Q_EMIT pendingDeleteChanged();
    }
}

void KelvraMacAppFilterViewModel::setConfirmDiscard(bool confirm)
{
    if (m_confirmDiscard != confirm) {
        m_confirmDiscard = confirm;
        Q_EMIT confirmDiscardChanged();
    }
}

// ---- Derived ----

const KelvraAppFilterPolicy& KelvraMacAppFilterViewModel::savedPolicy() const { return m_environment.store.policy(); }

std::optional<QString> KelvraMacAppFilterViewModel::loadError() const { return m_environment.store.loadError(); }

KelvraRoutingMode KelvraMacAppFilterViewModel::routingMode() const { return m_environment.routing.policy().mode; }

QString KelvraMacAppFilterViewModel::routingModeName() const
{
    const KelvraRoutingPolicy& policy = m_environment.routing.policy();
    switch (policy.mode) {
    case KelvraRoutingMode::fullVPN:
        return Words::localized(Words::fullVPN);
    case KelvraRoutingMode::customRules:
        return Words::localized(Words::customRules);
    case KelvraRoutingMode::chinaDirect:
        break;
    }
    // The chinaDirect mode also stands for the other direct countries, and directCountry picks the
    // name. With `ir` the result is iranDirect; with `cn` or no country it falls through to
    // chinaDirect.
    switch (policy.directCountry.value_or(KelvraDirectCountry::cn)) {
    case KelvraDirectCountry::ru:
        return Words::localized(Words::russiaDirect);
    case KelvraDirectCountry::ir:
        return Words::localized(Words::iranDirect);
    case KelvraDirectCountry::cn:
        break;
    }
    return Words::localized(Words::chinaDirect);
}

// Reasserting counts as connected, so what depends on this does not flicker while the tunnel
// re-establishes itself.
bool KelvraMacAppFilterViewModel::isConnected() const
{
    const TunnelControl& tunnel = m_environment.tunnel;
    return tunnel.hasProfile() && (tunnel.status() == TunnelStatus::connected || tunnel.status() == TunnelStatus::reasserting);
}

// Unsaved changes are found by comparing policies, not by a flag: switching a rule's action and
// then switching it back leaves nothing to save. A load error blocks saving, since the draft then
// does not stem from a readable rules file.
bool KelvraMacAppFilterViewModel::canSave() const { return !m_working && hasUnsavedChanges() && !loadError(); }

bool KelvraMacAppFilterViewModel::offersSaveAndApply() const { return Variant::useSystemExtension && isConnected(); }

QList<KelvraAppFilterRule> KelvraMacAppFilterViewModel::filteredRules() const
{
    QList<KelvraAppFilterRule> rules;
    for (const KelvraAppFilterRule& rule : m_draft.rules) {
        if (ruleMatches(rule, m_search)) {
            rules.append(rule);
        }
    }
    return rules;
}

bool KelvraMacAppFilterViewModel::ruleMatches(const KelvraAppFilterRule& rule, const QString& search)
{
    const QString query = KelvraMacAppFilterCandidateFilter::query(search);
    if (query.isEmpty()) {
        return true;
    }
    // Takes the optional by reference because the returned pointer leads into the rule itself; a
    // by-value parameter would leave it dangling. An absent text becomes a null pointer.
    const auto optionalText = [](const std::optional<QString>& text) { return text ? &*text : nullptr; };
    if (KelvraMacAppFilterCandidateFilter::anyContains(
            { &rule.displayName, optionalText(rule.bundleIdentifier), optionalText(rule.bundlePath) }, query)) {
        return true;
    }
    // Paths are tried last and without regard to case, so a query of CURL finds a rule with
    // /usr/bin/curl even if its name and bundle do not match.
    return std::any_of(rule.resolvedExecutablePaths.begin(), rule.resolvedExecutablePaths.end(),
        [&query](const QString& path) { return path.contains(query, Qt::CaseInsensitive); });
}

QList<KelvraAppFilterCandidate> KelvraMacAppFilterViewModel::filteredPrograms() const
{
    return m_coverage.programs(m_programs, m_resolvedPaths, m_search);
}

QList<KelvraAppFilterCandidate> KelvraMacAppFilterViewModel::filteredApplications() const
{
    return m_coverage.applications(m_installed, m_search);
}

// Runs the single candidate through the same filter as the lists, with an empty search, so the
// answer agrees with what an unfiltered list would show.
bool KelvraMacAppFilterViewModel::offers(const KelvraAppFilterCandidate& candidate) const
{
    if (candidate.kind == KelvraAppFilterRule::Kind::executable) {
        return !m_coverage.programs({ candidate }, m_resolvedPaths, {}).isEmpty();
    }
    return !m_coverage.applications({ candidate }, {}).isEmpty();
}

// ---- Life of the view ----

void KelvraMacAppFilterViewModel::appear()
{
    // QCoro tasks start running inside the call, so the flag, the draft and the loading state are
    // set before the first one is launched.
    m_shown = true;
    // Replaces whatever the draft held: edits not saved before the view was hidden are gone when
    // it is shown again.
    setDraft(savedPolicy());
    setLoadingApps(true);
    runLoadCandidates(QPointer(this));
    runRefresh(QPointer(this));
    // Ends the poll of an earlier appear() that had no disappear() in between, so two polls do not
    // run side by side.
    if (m_poll) {
        m_poll->cancel();
    }
    // A fresh token each time, as a cancelled one would end the new poll too.
    m_poll = CancellationToken();
    runPoll(QPointer(this), *m_poll);
}

// Only the poll stops here. Running operations go on, and the draft stays until the next appear().
void KelvraMacAppFilterViewModel::disappear()
{
    m_shown = false;
    if (m_poll) {
        m_poll->cancel();
        m_poll.reset();
    }
}

// ---- Leaving, editing, deleting ----

void KelvraMacAppFilterViewModel::back()
{
    if (m_working) {
        return;
    }
    // Only raises the question; leaving then waits for discardChanges(), and keepEditing()
    // withdraws it.
    if (hasUnsavedChanges()) {
        setConfirmDiscard(true);
        return;
    }
    if (m_onBack) {
        m_onBack();
    }
}

void KelvraMacAppFilterViewModel::keepEditing() { setConfirmDiscard(false); }

// The draft itself is not reset, since appear() reloads it. The callback comes last because it
// closes the editor, so no member should be touched after it.
void KelvraMacAppFilterViewModel::discardChanges()
{
    setConfirmDiscard(false);
    if (m_onBack) {
        m_onBack();
    }
}

// Looks the rule up by id, so a row holding an older copy still gets the drafted action. A rule no
// longer in the draft answers with its own.
KelvraAppFilterAction KelvraMacAppFilterViewModel::ruleAction(const KelvraAppFilterRule& rule) const
{
    for (const KelvraAppFilterRule& drafted : m_draft.rules) {
        if (drafted.id == rule.id) {
            return drafted.action;
        }
    }
    return rule.action;
}

void KelvraMacAppFilterViewModel::setRuleAction(const QUuid& id, KelvraAppFilterAction action)
{
    // Works on a copy because setDraft() compares with m_draft: an edit in place would look like
    // no change, leaving draftChanged unsent. An unknown id changes nothing.
    KelvraAppFilterPolicy draft = m_draft;
    for (KelvraAppFilterRule& rule : draft.rules) {
        if (rule.id == id) {
            rule.action = action;
            setDraft(std::move(draft));
            // Must leave the loop here, as the list being iterated has just been moved away.
            return;
        }
    }
}

void KelvraMacAppFilterViewModel::requestDelete(const KelvraAppFilterRule& rule) { setPendingDelete(rule); }

// Removes by id rather than by position or equality, so the rule is found even if its action
// changed after the request. With rules A, B, C and B pending, the draft becomes A, C. With
// nothing pending the draft is left alone.
void KelvraMacAppFilterViewModel::confirmDelete()
{
    if (m_pendingDelete) {
        KelvraAppFilterPolicy draft = m_draft;
        const QUuid id = m_pendingDelete->id;
        draft.rules.removeIf([&id](const KelvraAppFilterRule& rule) { return rule.id == id; });
        setDraft(std::move(draft));
    }
    setPendingDelete(std::nullopt);
}

void KelvraMacAppFilterViewModel::cancelDelete() { setPendingDelete(std::nullopt); }

} // namespace kelvra
