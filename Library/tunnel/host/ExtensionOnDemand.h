#pragma once
// kelvra-system's on-demand connection: what a system VPN does with on-demand rules, done by
// the tunnel host itself.
//
// It reads the stored mode and rules (OnDemandPreferences.h) at each update. While the mode
// is on, it watches the network through NetworkManager (NetworkManagerMonitor.h) and
// decides at every update and every change of the network:
//  - always on: connect;
//  - rules: the first rule whose conditions meet the network (OnDemandRuleMatch.h) decides
//    by its action, and a rule with a probe URL meets it only when a GET of that URL answers
//    200; "evaluate connection" goes by its first connection rule that a DNS search domain
//    of the connection falls under: "never connect" changes nothing, "connect if needed"
//    connects when the search domain does not resolve (through the rule's DNS servers when
//    it names some) or its probe URL does not answer 200; no matching rule changes nothing.
// While offline nothing is decided. Without NetworkManager the network is unknown: rules
// that name no network condition still decide, and the missing service is reported once.
// A decision is overtaken by a newer update or change. Nothing is decided while the mode is
// off. Main thread.

#include "Library/storage/OnDemandRule.h"
#include "Library/tunnel/host/OnDemandDecision.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace kelvra {

class NetworkManagerMonitor;

class ExtensionOnDemand : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kProbeTimeout { 5 };
    static constexpr std::chrono::seconds kLookupTimeout { 5 };

    explicit ExtensionOnDemand(QObject* parent = nullptr);
    ~ExtensionOnDemand() override;

    // Reads the stored mode and rules and, while the mode is on, decides for `trigger`
    // (once the network has been read for the first time).
    void update(OnDemandTrigger trigger);
    // Off until the next update that finds the mode on.
    void stop();
    // The mode is on and the host acts on it.
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void decided(const kelvra::OnDemandDecision& decision);
    void activeChanged();
    // NetworkManager does not answer on its bus; said once per host.
    void networkManagerMissing(const QString& bus);

private:
    enum class Mode { off, alwaysOn, rules };

    void setActive(bool active);
    void watchNetwork();
    void networkChanged();
    QCoro::Task<void> decide(OnDemandTrigger trigger);
    QCoro::Task<std::optional<OnDemandDecision>> ruleDecision(OnDemandTrigger trigger, QList<OnDemandRule> rules);
    // The verdict of an evaluate-connection rule; adds the facts it went by.
    QCoro::Task<OnDemandVerdict> connectionVerdict(OnDemandRule rule, OnDemandFacts* facts);
    QCoro::Task<bool> probeAnswers(QUrl url);
    QCoro::Task<bool> resolves(QString name, QStringList servers);

    Mode m_mode = Mode::off;
    QList<OnDemandRule> m_rules;
    bool m_active = false;
    NetworkManagerMonitor* m_monitor = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    // A decision asked for before the network was first read.
    std::optional<OnDemandTrigger> m_waiting;
    quint64 m_generation = 0;
    bool m_missingReported = false;
};

} // namespace kelvra
