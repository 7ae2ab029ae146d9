#pragma once
// The state of the "On Demand Rules" settings page: the on-demand mode (derived from and
// written to the pair alwaysOn / onDemandEnabled) and the ordered rules, both in the shared
// preferences, applied after each write to a connecting, connected or reasserting tunnel, or
// to a tunnel host that waits for an on-demand decision; and whether NetworkManager, through
// which the host sees the network, answers.
//
// While on-demand is on, the tunnel host also starts at login (OnDemandLoginStart.h), so the
// rules act without the window; turning it off stops that.
//
// Writes run one after another in the order of the changes, each writing what the page shows
// when its turn comes; a rules write reads the list back and compares it with what it wrote,
// so quick edits never raise a false alarm and the stored list ends as the last one shown.
// Leaving the page stops no write. Reset reloads before it applies the restored mode, so
// tunnel and preferences agree. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/core/AsyncMutex.h"
#include "Library/storage/OnDemandRule.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace kelvra {

class TunnelControl;

class OnDemandRulesViewModel : public BaseViewModel {
    Q_OBJECT

public:
    enum class Mode { disabled, alwaysOn, enabled };
    Q_ENUM(Mode)

    struct Environment {
        std::function<QCoro::Task<void>()> reset;
        // Reads the stored rules (a test may hand back something else).
        std::function<QCoro::Task<QList<OnDemandRule>>()> readRules;
        // Whether NetworkManager answers on its bus.
        std::function<QCoro::Task<bool>()> networkManagerAnswers;
        // Makes the tunnel host start at login while on-demand is on, and not while it is
        // off; throws what kept it from that.
        std::function<void(bool onDemandOn)> startAtLogin;

        static Environment standard();
    };

    OnDemandRulesViewModel(TunnelControl& tunnel, Environment environment = Environment::standard(), QObject* parent = nullptr);

    static QList<Mode> allModes();
    static QString label(Mode mode);
    static QString modeDescription(Mode mode);
    // The mode of the stored pair: alwaysOn wins.
    static Mode modeOf(bool alwaysOn, bool onDemandEnabled);
    // The second line of a rule's row.
    static QString ruleSummary(const OnDemandRule& rule);

    Mode mode() const { return m_state->mode; }
    const QList<OnDemandRule>& rules() const { return m_state->rules; }
    // NetworkManager did not answer when the page loaded: rules cannot see the network.
    bool networkManagerMissing() const { return m_networkManagerMissing; }

    // Reads the mode and the rules, then ends the loading state; then asks whether
    // NetworkManager answers.
    QCoro::Task<void> loadSettings();
    // The user's changes.
    QCoro::Task<void> saveMode(Mode mode);
    QCoro::Task<void> addRule(OnDemandRule rule);
    // Replaces the rule with the same id; nothing when none has it.
    QCoro::Task<void> replaceRule(OnDemandRule rule);
    QCoro::Task<void> moveRule(int from, int to);
    QCoro::Task<void> deleteRule(int index);
    QCoro::Task<void> resetRules();

    // The writes still to run (for tests).
    qsizetype pendingWrites() const { return m_state->writes.waiting() + (m_state->writes.isLocked() ? 1 : 0); }

Q_SIGNALS:
    void changed();

private:
    struct State {
        AsyncMutex writes;
        Mode mode = Mode::disabled;
        QList<OnDemandRule> rules;
    };

    QCoro::Task<void> changeRules(QList<OnDemandRule> rules);
    // The start at login for the mode shown; a failure ends in the alert.
    void applyStartAtLogin();
    static QCoro::Task<void> applyToRunningTunnel(QPointer<OnDemandRulesViewModel> self, QPointer<TunnelControl> tunnel,
                                                  std::shared_ptr<State> state);

    QPointer<TunnelControl> m_tunnel;
    Environment m_environment;
    std::shared_ptr<State> m_state;
    bool m_networkManagerMissing = false;
};

} // namespace kelvra
