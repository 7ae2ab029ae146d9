/*
 * Ties the editor's parts to one environment and gives the view a single object to watch. The
 * parts share the draft, the status and the busy state by reference, while changes in the stores,
 * the tunnel and the helper are merged into environmentChanged(). A showing runs from appear(),
 * which reloads the draft and starts the poll, to disappear(), which stops it. Leaving goes
 * through back(), which may first ask about unsaved changes.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraAppFilterWords;

// Members are built in the order the class declares them, not the order of this list. That puts
// m_work, which is not listed, ahead of the parts that take it, and the parts refer to
// m_environment because the parameter has been moved from.
KelvraAppFilterEditorViewModel::KelvraAppFilterEditorViewModel(KelvraAppFilterEditorEnvironment environment,
    std::function<void()> onBack, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_onBack(std::move(onBack))
    , m_draft(m_environment.store)
    , m_status(m_environment, m_draft)
    , m_adding(m_environment, m_draft, m_work)
    , m_saving(m_environment, m_draft, m_status, m_work)
    , m_setup(m_environment, m_draft, m_status, m_work, m_saving)
{
    observeEnvironment();
}

void KelvraAppFilterEditorViewModel::observeEnvironment()
{
    // Listeners learn only that something changed and read the current values again, so one signal
    // can stand for all these sources.
    const auto changed = [this] { Q_EMIT environmentChanged(); };
    connect(&m_environment.store, &KelvraAppFilterStore::policyChanged, this, changed);
    connect(&m_environment.store, &KelvraAppFilterStore::loadErrorChanged, this, changed);
    connect(&m_environment.routing, &KelvraRoutingStore::policyChanged, this, changed);
    TunnelControl& tunnel = m_environment.tunnel;
    connect(&tunnel, &TunnelControl::hasProfileChanged, this, changed);
    connect(&tunnel, &TunnelControl::statusChanged, this, changed);
    connect(&tunnel, &TunnelControl::connectedDateChanged, this, changed);
    connect(&tunnel, &TunnelControl::isBusyChanged, this, changed);
    connect(&HelperServiceManager::shared(), &HelperServiceManager::rootHelperStatusChanged, this, changed);
    connect(&m_status, &KelvraAppFilterStatusMonitor::polled, this, changed);
}

// ---- State ----

void KelvraAppFilterEditorViewModel::setSearch(const QString& search)
{
    // An unchanged text emits nothing, which spares the lists a needless refresh.
    if (m_search != search) {
        m_search = search;
        Q_EMIT searchChanged();
    }
}

void KelvraAppFilterEditorViewModel::setShowLimits(bool show)
{
    if (m_showLimits != show) {
        m_showLimits = show;
        Q_EMIT showLimitsChanged();
    }
}

void KelvraAppFilterEditorViewModel::setConfirmDiscard(bool confirm)
{
    if (m_confirmDiscard != confirm) {
        m_confirmDiscard = confirm;
        Q_EMIT confirmDiscardChanged();
    }
}

// ---- Derived ----

std::optional<QString> KelvraAppFilterEditorViewModel::loadError() const { return m_environment.store.loadError(); }

QString KelvraAppFilterEditorViewModel::routingModeName() const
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
    // Only the chinaDirect mode gets here, and the country then picks the name: ru gives
    // russiaDirect, ir gives iranDirect, and cn or no country at all gives chinaDirect.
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

// ---- Life of the view ----

void KelvraAppFilterEditorViewModel::appear()
{
    m_shown = true;
    // Edits left over from an earlier showing are dropped here, before the status is asked for.
    m_draft.reload();
    m_adding.loadCandidates();
    m_status.refresh();
    m_status.startPoll();
}

void KelvraAppFilterEditorViewModel::disappear()
{
    m_shown = false;
    m_status.stopPoll();
}

// ---- Leaving ----

void KelvraAppFilterEditorViewModel::back()
{
    if (m_work.working()) {
        return;
    }
    // The question only opens here; keepEditing() or discardChanges() answers it.
    if (hasUnsavedChanges()) {
        setConfirmDiscard(true);
        return;
    }
    if (m_onBack) {
        m_onBack();
    }
}

void KelvraAppFilterEditorViewModel::keepEditing() { setConfirmDiscard(false); }

void KelvraAppFilterEditorViewModel::discardChanges()
{
    // The draft itself is left alone, as the next appear() reloads it. The question is closed
    // first so that it is not still open when the editor is shown again.
    setConfirmDiscard(false);
    if (m_onBack) {
        m_onBack();
    }
}

} // namespace kelvra
