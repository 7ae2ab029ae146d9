/*
 * Runs the page's changes as coroutines of one shape: update State, emit changed(), wait for the
 * `writes` lock, store, then pass the result to applyToRunningTunnel. Adding, replacing, moving
 * and deleting only work out a new list and share changeRules for the rest, while a reset changes
 * the store first and then reloads State from it. The coroutines hold State by shared pointer and
 * the model and tunnel by QPointer, because either object may be gone after a co_await. Code after
 * a suspension must use these locals and check `self` before touching the model.
 */
#include "ApplicationLibrary/settings/OnDemandRulesViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/OnDemandLoginStart.h"
#include "Library/core/CancelledError.h"
#include "Library/network/NetworkManagerBus.h"
#include "Library/storage/OnDemandPreferences.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

// Covers only the steps that can be swapped. The mode flags and the writing of the rules go
// straight to SharedPreferences, whatever environment is given.
OnDemandRulesViewModel::Environment OnDemandRulesViewModel::Environment::standard()
{
    Environment environment;
    environment.reset = [] { return SharedPreferences::resetOnDemandRulesAsync(); };
    environment.readRules = [] { return SharedPreferences::onDemandRules.getAsync(); };
    environment.networkManagerAnswers = [] { return NetworkManagerBus::answers(); };
    environment.startAtLogin = [](bool onDemandOn) { OnDemandLoginStart::apply(onDemandOn); };
    return environment;
}

OnDemandRulesViewModel::OnDemandRulesViewModel(TunnelControl& tunnel, Environment environment, QObject* parent)
    : BaseViewModel(parent)
    , m_tunnel(&tunnel)
    , m_environment(std::move(environment))
    , m_state(std::make_shared<State>())
{
    // Loading is on before loadSettings is first called, so a page built on this model opens with
    // its indicator and not with default values.
    setLoading(true);
}

QList<OnDemandRulesViewModel::Mode> OnDemandRulesViewModel::allModes() { return { Mode::disabled, Mode::alwaysOn, Mode::enabled }; }

QString OnDemandRulesViewModel::label(Mode mode)
{
    switch (mode) {
    case Mode::disabled:
        return QStringLiteral("Disabled");
    case Mode::alwaysOn:
        return QStringLiteral("Always On");
    case Mode::enabled:
        break;
    }
    return QStringLiteral("Enabled");
}

QString OnDemandRulesViewModel::modeDescription(Mode mode)
{
    switch (mode) {
    case Mode::disabled:
        return QStringLiteral("VPN will not connect automatically.");
    case Mode::alwaysOn:
        return QStringLiteral("Automatically connect VPN on any network.");
    case Mode::enabled:
        break;
    }
    return QStringLiteral("Automatically connect or disconnect VPN based on rules.");
}

// Going from enabled to always-on, saveMode leaves both flags true for a moment between its two
// writes; reading that pair as alwaysOn already gives the new mode.
OnDemandRulesViewModel::Mode OnDemandRulesViewModel::modeOf(bool alwaysOn, bool onDemandEnabled)
{
    if (alwaysOn) {
        return Mode::alwaysOn;
    }
    return onDemandEnabled ? Mode::enabled : Mode::disabled;
}

QString OnDemandRulesViewModel::ruleSummary(const OnDemandRule& rule)
{
    QStringList parts;
    // The first available interface type counts as no restriction and is left out of the summary.
    if (rule.interfaceTypeMatch != OnDemandRuleInterfaceTypes::availableCases().first()) {
        parts << OnDemandRuleInterfaceTypes::name(rule.interfaceTypeMatch);
    }
    if (!rule.ssidMatch.isEmpty()) {
        // At most two names are spelled out: Home, Work and Cafe give "SSID: Home, Work +1".
        QString ssids = QStringLiteral("SSID: ") + rule.ssidMatch.mid(0, 2).join(QStringLiteral(", "));
        if (rule.ssidMatch.size() > 2) {
            ssids += QStringLiteral(" +") + QString::number(rule.ssidMatch.size() - 2);
        }
        parts << ssids;
    }
    if (!rule.dnsSearchDomainMatch.isEmpty()) {
        parts << QStringLiteral("DNS Domain");
    }
    if (!rule.dnsServerAddressMatch.isEmpty()) {
        parts << QStringLiteral("DNS Server");
    }
    if (!rule.probeURL.isEmpty()) {
        parts << QStringLiteral("Probe URL");
    }
    // Connection rules are mentioned only under the action that uses them; a list kept from an
    // earlier choice of action stays out of the summary.
    if (rule.action == OnDemandRuleAction::evaluateConnection && !rule.connectionRules.isEmpty()) {
        parts << QString::number(rule.connectionRules.size()) + QStringLiteral(" connection rule(s)");
    }
    return parts.isEmpty() ? QStringLiteral("All networks") : parts.join(QStringLiteral(" \u00B7 "));
}

// Takes no lock itself, because resetRules awaits it while holding `writes`. It also only ends the
// loading state, so a caller that wants the indicator again must switch it on first.
QCoro::Task<void> OnDemandRulesViewModel::loadSettings()
{
    QPointer<OnDemandRulesViewModel> self(this);
    // Copied out of the model before the first suspension: the reads below go on even if the model
    // is destroyed meanwhile, and must not reach through `this`.
    const std::shared_ptr<State> state = m_state;
    const auto readRules = m_environment.readRules;
    const auto networkManagerAnswers = m_environment.networkManagerAnswers;
    const bool alwaysOn = co_await SharedPreferences::alwaysOn.getAsync();
    const bool onDemandEnabled = co_await SharedPreferences::onDemandEnabled.getAsync();
    // Set while the indicator still shows: a load is never the user's change.
    state->mode = modeOf(alwaysOn, onDemandEnabled);
    state->rules = co_await readRules();
    if (!self) {
        co_return;
    }
    Q_EMIT self->changed();
    self->setLoading(false);
    // Asked after the form is up: a bus that is slow to answer never holds the page.
    const bool answers = co_await networkManagerAnswers();
    // Notifies only when the answer differs from what is shown. The flag starts as false, so a bus
    // that answers causes no second build of the form, and one that does not sets the flag and
    // emits once.
    if (self && self->m_networkManagerMissing != !answers) {
        self->m_networkManagerMissing = !answers;
        Q_EMIT self->changed();
    }
}

QCoro::Task<void> OnDemandRulesViewModel::saveMode(Mode mode)
{
    QPointer<OnDemandRulesViewModel> self(this);
    const std::shared_ptr<State> state = m_state;
    const QPointer<TunnelControl> tunnel = m_tunnel;
    // State changes and changed() goes out before the first suspension, so the page follows the
    // choice at once, however many writes are queued.
    state->mode = mode;
    Q_EMIT changed();
    AsyncMutex::Guard guard = co_await state->writes.lock();
    // The mode shown now: a later choice made while this one waited has taken its place.
    const Mode shown = state->mode;
    // Both flags come from the one snapshot `shown`; reading the state again between the two
    // awaits could store halves of two different modes.
    co_await SharedPreferences::alwaysOn.setAsync(shown == Mode::alwaysOn);
    co_await SharedPreferences::onDemandEnabled.setAsync(shown == Mode::enabled);
    if (self) {
        self->applyStartAtLogin();
    }
    // The guard lives until the coroutine ends, so the tunnel has been told before the next queued
    // write starts.
    co_await applyToRunningTunnel(self, tunnel, state);
}

// Turns a failure into an alert instead of letting it escape, so the caller still goes on to
// update the tunnel.
void OnDemandRulesViewModel::applyStartAtLogin()
{
    try {
        m_environment.startAtLogin(m_state->mode != Mode::disabled);
    } catch (const std::exception& error) {
        presentError(error, QStringLiteral("update login items"));
    }
}

// Works on a copy, as the other list edits do: State keeps the old list until changeRules installs
// the new one.
QCoro::Task<void> OnDemandRulesViewModel::addRule(OnDemandRule rule)
{
    QList<OnDemandRule> rules = m_state->rules;
    rules.append(std::move(rule));
    co_await changeRules(std::move(rules));
}

QCoro::Task<void> OnDemandRulesViewModel::replaceRule(OnDemandRule rule)
{
    QList<OnDemandRule> rules = m_state->rules;
    const auto found = std::find_if(rules.begin(), rules.end(), [&](const OnDemandRule& r) { return r.id == rule.id; });
    if (found == rules.end()) {
        co_return;
    }
    *found = std::move(rule);
    co_await changeRules(std::move(rules));
}

QCoro::Task<void> OnDemandRulesViewModel::moveRule(int from, int to)
{
    QList<OnDemandRule> rules = m_state->rules;
    // Also catches a step past either end: moving the first rule up asks for -1 and does nothing.
    // In a valid case, moving 2 to 1 turns A, B, C into A, C, B.
    if (from < 0 || from >= rules.size() || to < 0 || to >= rules.size() || from == to) {
        co_return;
    }
    rules.move(from, to);
    co_await changeRules(std::move(rules));
}

QCoro::Task<void> OnDemandRulesViewModel::deleteRule(int index)
{
    QList<OnDemandRule> rules = m_state->rules;
    if (index < 0 || index >= rules.size()) {
        co_return;
    }
    rules.removeAt(index);
    co_await changeRules(std::move(rules));
}

QCoro::Task<void> OnDemandRulesViewModel::changeRules(QList<OnDemandRule> rules)
{
    QPointer<OnDemandRulesViewModel> self(this);
    const std::shared_ptr<State> state = m_state;
    const QPointer<TunnelControl> tunnel = m_tunnel;
    const auto readRules = m_environment.readRules;
    state->rules = std::move(rules);
    Q_EMIT changed();
    AsyncMutex::Guard guard = co_await state->writes.lock();
    // Taken only once the lock is held, so of two quick edits the first write may already store
    // the list with both, and the second stores it again.
    const QList<OnDemandRule> written = state->rules;
    co_await SharedPreferences::onDemandRules.setAsync(written);
    const QList<OnDemandRule> readBack = co_await readRules();
    // Compared with what this write wrote, not with what the page shows by now: a later
    // edit is the next write's business.
    if (readBack != written) {
        if (self) {
            self->setAlert(AlertState::fromErrorMessage(KelvraBundleWords::standard(QStringLiteral("Failed to save rules"))));
        }
        // Ends before the tunnel is touched, so a running tunnel is not asked to apply a list that
        // did not reach the store.
        co_return;
    }
    co_await applyToRunningTunnel(self, tunnel, state);
}

QCoro::Task<void> OnDemandRulesViewModel::resetRules()
{
    QPointer<OnDemandRulesViewModel> self(this);
    const std::shared_ptr<State> state = m_state;
    const QPointer<TunnelControl> tunnel = m_tunnel;
    const auto reset = m_environment.reset;
    // Waits its turn before resetting, so writes queued earlier finish first and cannot put old
    // values back afterwards.
    AsyncMutex::Guard guard = co_await state->writes.lock();
    try {
        // A cancelled reset ends quietly, while other exceptions become an alert. Both leave
        // State, the login start and the tunnel as they were.
        co_await reset();
    } catch (const CancelledError&) {
        co_return;
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("reset on-demand rules"));
        }
        co_return;
    }
    // Without the model nothing reloads State, which still holds the mode from before the reset;
    // applying that would set the tunnel against the preferences.
    if (!self) {
        co_return;
    }
    self->setLoading(true);
    co_await self->loadSettings();
    if (self) {
        self->applyStartAtLogin();
    }
    co_await applyToRunningTunnel(self, tunnel, state);
}

// Static because it may run after the model is gone; `self` serves only to show an error. A
// missing tunnel or profile means there is nothing to update, as the settings are already stored.
QCoro::Task<void> OnDemandRulesViewModel::applyToRunningTunnel(QPointer<OnDemandRulesViewModel> self, QPointer<TunnelControl> tunnel,
                                                               std::shared_ptr<State> state)
{
    if (!tunnel || !tunnel->hasProfile()) {
        co_return;
    }
    const TunnelStatus status = tunnel->status();
    // A tunnel being stopped takes the stored settings when it next starts; a host waiting
    // for an on-demand decision takes them at once.
    const bool running = status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting;
    if (!running && !tunnel->onDemandActive()) {
        co_return;
    }
    const Mode mode = state->mode;
    try {
        // The pair is (on-demand on, always on): disabled gives (false, false), enabled (true,
        // false) and alwaysOn (true, true). The stored flags differ, since always-on is saved with
        // onDemandEnabled false.
        co_await tunnel->updateOnDemandRules(mode != Mode::disabled, mode == Mode::alwaysOn);
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("update on-demand rules"));
        }
    }
}

} // namespace kelvra
