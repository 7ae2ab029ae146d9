/*
 * Keeps an editable draft of the routing policy apart from the stored one. Showing the screen
 * copies the stored policy into the draft, the mode and rule methods change only the draft, and
 * Apply hands a copy to the region manager through the tunnel. An edit works on a copy and passes
 * it to setDraft(), which signals only real differences and recomputes whether Apply is possible.
 * Download and Apply are coroutines that hold the model by a guarded pointer and check it after
 * their await, as the screen may be deleted meanwhile.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

#include <algorithm>

namespace kelvra {

namespace {

// Applies `policy` through the region manager. A free function, so the step the tunnel
// awaits holds its own copies however long the restart keeps it.
QCoro::Task<void> applyPolicy(QPointer<KelvraRegionManager> regions, KelvraRoutingPolicy policy)
{
    // Throws instead of returning, so that a vanished region manager cannot pass for an applied
    // policy. runApply() shows no error text for a cancellation.
    if (!regions) {
        throw CancelledError();
    }
    co_await regions->applyRoutingPolicy(std::move(policy));
}

} // namespace

KelvraAppFilterViewModel::KelvraAppFilterViewModel(KelvraAppFilterEnvironment environment, std::function<void()> onBack,
    QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_onBack(std::move(onBack))
    , m_draft(makeDraftState())
{
    // Whether Apply is possible also depends on the store's updating flag, so a change there has
    // to recompute it, as setDraft() and setSaving() do for their parts.
    connect(&m_environment.routing, &KelvraRoutingStore::updatingChanged, this, [this] {
        Q_EMIT updatingChanged();
        updateCanApply();
    });
    updateCanApply();
}

KelvraRoutingPolicy KelvraAppFilterViewModel::makeDraftState() { return KelvraRoutingPolicy::defaultPolicy(); }

// ---- State ----

void KelvraAppFilterViewModel::setDraft(KelvraRoutingPolicy draft)
{
    if (m_draft != draft) {
        m_draft = std::move(draft);
        Q_EMIT draftChanged();
        updateCanApply();
    }
}

void KelvraAppFilterViewModel::setError(std::optional<QString> error)
{
    if (m_error != error) {
        m_error = std::move(error);
        Q_EMIT errorChanged();
    }
}

void KelvraAppFilterViewModel::setSaving(bool saving)
{
    if (m_saving != saving) {
        m_saving = saving;
        Q_EMIT savingChanged();
        updateCanApply();
    }
}

// ---- Derived ----

bool KelvraAppFilterViewModel::updating() const { return m_environment.routing.updating(); }

// For chinaDirect the country decides as well: with a draft for Russia, all three country rows
// match the mode, but only the one for ru gives true. Without a country the mode alone is enough.
bool KelvraAppFilterViewModel::isSelected(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country) const
{
    if (m_draft.mode != mode) {
        return false;
    }
    return mode != KelvraRoutingMode::chinaDirect || !country || m_draft.effectiveDirectCountry() == *country;
}

bool KelvraAppFilterViewModel::canApply() const
{
    return !m_saving && !updating() && (m_draft.mode != KelvraRoutingMode::chinaDirect || countryRulesReady());
}

// m_canApply remembers the last announced value only so that the signal fires on a change.
void KelvraAppFilterViewModel::updateCanApply()
{
    const bool canApplyNow = canApply();
    if (m_canApply != canApplyNow) {
        m_canApply = canApplyNow;
        Q_EMIT canApplyChanged();
    }
}

qsizetype KelvraAppFilterViewModel::indexOf(const QUuid& id) const
{
    const auto found = std::find_if(m_draft.rules.cbegin(), m_draft.rules.cend(), [&id](const KelvraRoutingRule& rule) { return rule.id == id; });
    return found == m_draft.rules.cend() ? -1 : found - m_draft.rules.cbegin();
}

std::optional<QString> KelvraAppFilterViewModel::exceptionSummary() const
{
    return exceptionSummary(m_environment.appFilter.policy(), Variant::useSystemExtension);
}

// Rules with an action other than direct or block do not count. With 3 direct and 1 blocked the
// text receives 3 and 1 in that order; with none of either the result is empty and the screen
// hides the line. The flag selects the sentence, not the counts.
std::optional<QString> KelvraAppFilterViewModel::exceptionSummary(const KelvraAppFilterPolicy& policy, bool systemExtension)
{
    const auto count = [&policy](KelvraAppFilterAction action) {
        return int(std::count_if(policy.rules.cbegin(), policy.rules.cend(),
            [action](const KelvraAppFilterRule& rule) { return rule.action == action; }));
    };
    const int direct = count(KelvraAppFilterAction::direct);
    const int blocked = count(KelvraAppFilterAction::block);
    if (direct == 0 && blocked == 0) {
        return std::nullopt;
    }
    const QString& english = systemExtension ? KelvraRoutingWords::exceptionsApplied : KelvraRoutingWords::exceptionsNotApplied;
    return withCounts(english, KelvraRoutingWords::localized(english), direct, blocked);
}

QString KelvraAppFilterViewModel::withCounts(const QString& english, const QString& translation, int first, int second)
{
    return KelvraAppFilterWords::format(english, translation, { QString::number(first), QString::number(second) });
}

// A tunnel that is up needs a restart to take the new policy. One that is busy and wanted running
// takes the same path even before it is connected; one that is neither up nor on its way up goes
// through the coordinator.
KelvraAppFilterViewModel::ApplyPath KelvraAppFilterViewModel::applyPath() const
{
    const TunnelControl& tunnel = m_environment.tunnel;
    if (!tunnel.hasProfile()) {
        return ApplyPath::coordinator;
    }
    const bool running = tunnel.status() == TunnelStatus::connected || tunnel.status() == TunnelStatus::reasserting;
    const bool starting = tunnel.isBusy() && tunnel.desiredRunning();
    return running || starting ? ApplyPath::restart : ApplyPath::coordinator;
}

// ---- Life of the view ----

void KelvraAppFilterViewModel::appear()
{
    m_shown = true;
    ++m_showing;
    // Edits never applied are gone.
    setDraft(m_environment.routing.policy());
}

void KelvraAppFilterViewModel::disappear() { m_shown = false; }

// The number ties an Apply to the showing it began in. If it began in showing 3 and the user left
// and came back, m_showing is 4 and the finished Apply leaves the screen open.
void KelvraAppFilterViewModel::closeIfShowing(quint64 showing)
{
    if (m_shown && m_showing == showing && m_onBack) {
        // The caller usually deletes the screen from its action: run it from a copy.
        const std::function<void()> onBack = m_onBack;
        onBack();
    }
}

// ---- Mode and country rules ----

void KelvraAppFilterViewModel::selectMode(KelvraRoutingMode mode, std::optional<KelvraDirectCountry> country)
{
    KelvraRoutingPolicy draft = m_draft;
    draft.mode = mode;
    // Without a country the draft keeps its previous one, so a detour through another mode does
    // not lose the choice.
    if (country) {
        draft.directCountry = country;
    }
    setDraft(std::move(draft));
}

void KelvraAppFilterViewModel::downloadCountryRules()
{
    runDownload(QPointer(this), m_draft.effectiveDirectCountry());
}

QCoro::Task<void> KelvraAppFilterViewModel::runDownload(QPointer<KelvraAppFilterViewModel> self, KelvraDirectCountry country)
{
    QPointer<KelvraRoutingStore> store(&self->m_environment.routing);
    std::exception_ptr failure;
    try {
        co_await store->prepareCountryRules(country);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !store) {
        co_return;
    }
    if (failure) {
        if (!isCancellation(failure)) {
            self->setError(KelvraRoutingWords::describe(failure));
        }
        co_return;
    }
    // Only the downloaded parts come from the store. The rest is the draft as it stands after the
    // await, so edits made during the download survive.
    KelvraRoutingPolicy draft = self->m_draft;
    draft.china = store->policy().china;
    draft.countryRules = store->policy().countryRules;
    self->setDraft(std::move(draft));
}

// ---- Custom rules ----

void KelvraAppFilterViewModel::saveRule()
{
    std::optional<KelvraRoutingRule> rule;
    try {
        rule = KelvraRoutingRule::validated(m_form.kind(), m_form.value(), m_form.action());
    } catch (const std::exception&) {
        setError(KelvraRoutingWords::localized(KelvraRoutingWords::invalidRule));
        return;
    }
    KelvraRoutingPolicy draft = m_draft;
    // Looked up at save time, because rules may have moved since editing began. An id that is gone
    // gives -1, and the rule is then appended.
    const qsizetype edited = m_form.editingID() ? indexOf(*m_form.editingID()) : -1;
    if (edited >= 0) {
        draft.rules[edited] = *rule;
    } else {
        draft.rules.append(*rule);
    }
    setDraft(std::move(draft));
    m_form.stopEditing();
    setError(std::nullopt);
}

void KelvraAppFilterViewModel::cancelEditing() { m_form.stopEditing(); }

void KelvraAppFilterViewModel::startEditing(const KelvraRoutingRule& rule) { m_form.startEditing(rule); }

void KelvraAppFilterViewModel::moveRule(const KelvraRoutingRule& rule, int offset)
{
    const qsizetype position = indexOf(rule.id);
    if (position < 0) {
        return;
    }
    // The two rules change places, and a move past either end does nothing: among 3 rules,
    // position 1 with offset -1 swaps with 0, while position 2 with offset 1 gives 3 and is
    // ignored.
    const qsizetype target = position + offset;
    if (target < 0 || target >= m_draft.rules.size()) {
        return;
    }
    KelvraRoutingPolicy draft = m_draft;
    draft.rules.swapItemsAt(position, target);
    setDraft(std::move(draft));
}

void KelvraAppFilterViewModel::requestDelete(const KelvraRoutingRule& rule) { m_form.setPendingDelete(rule); }

void KelvraAppFilterViewModel::confirmDelete()
{
    if (!m_form.pendingDelete()) {
        return;
    }
    const QUuid id = m_form.pendingDelete()->id;
    KelvraRoutingPolicy draft = m_draft;
    draft.rules.removeIf([&id](const KelvraRoutingRule& rule) { return rule.id == id; });
    setDraft(std::move(draft));
    // Editing ends if the deleted rule is the one in the form, as saving it would append it again.
    if (m_form.editingID() == id) {
        m_form.stopEditing();
    }
    m_form.setPendingDelete(std::nullopt);
}

void KelvraAppFilterViewModel::cancelDelete() { m_form.setPendingDelete(std::nullopt); }

// ---- Apply ----

void KelvraAppFilterViewModel::applyRouting()
{
    if (m_saving) {
        return;
    }
    runApply(QPointer(this));
}

QCoro::Task<void> KelvraAppFilterViewModel::runApply(QPointer<KelvraAppFilterViewModel> self)
{
    // Set before the first await, so that applyRouting() ignores a second press until this run
    // ends.
    self->setSaving(true);
    self->setError(std::nullopt);
    const quint64 showing = self->m_showing;
    QPointer<TunnelControl> tunnel(&self->m_environment.tunnel);
    // The step owns the draft as it is now, so a reload by appear() during a long restart does not
    // change what is applied.
    const TunnelControl::Step step = [regions = QPointer(&self->m_environment.regions), draft = self->m_draft] {
        return applyPolicy(regions, draft);
    };
    const ApplyPath path = self->applyPath();

    std::exception_ptr failure;
    try {
        if (path == ApplyPath::restart) {
            co_await tunnel->restart(step);
        } else {
            co_await tunnel->runOperation(false, operationName, step);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        self->closeIfShowing(showing);
    } else if (!isCancellation(failure)) {
        self->setError(KelvraRoutingWords::describe(failure));
    }
    // The screen's owner may have deleted it while closing it.
    if (self) {
        self->setSaving(false);
    }
}

} // namespace kelvra
