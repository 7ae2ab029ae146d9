/*
 * Turns the stored mode and the state of the network into decisions, which leave through the
 * decided signal; starting or stopping the tunnel is left to the receiver. update and
 * networkChanged each raise m_generation and launch decide, a coroutine that may be suspended on
 * HTTP probes and DNS lookups. When it resumes, it emits only if its generation is still the
 * current one, so an overtaken result is dropped. Rules are tried in order by ruleDecision, which
 * hands evaluate-connection rules to connectionVerdict.
 */
#include "Library/tunnel/host/ExtensionOnDemand.h"

#include "Library/core/SystemLog.h"
#include "Library/network/NetworkManagerBus.h"
#include "Library/network/NetworkManagerMonitor.h"
#include "Library/storage/OnDemandPreferences.h"
#include "Library/tunnel/host/OnDemandRuleMatch.h"

#include <QDnsLookup>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroSignal>

namespace kelvra {
namespace {

const SystemLog kExtensionOnDemandLog("ExtensionOnDemand");

} // namespace

ExtensionOnDemand::ExtensionOnDemand(QObject* parent)
    : QObject(parent)
{
}

ExtensionOnDemand::~ExtensionOnDemand() = default;

void ExtensionOnDemand::update(OnDemandTrigger trigger)
{
    // Always on wins when both preferences are set; the rules are then stored but not consulted.
    if (SharedPreferences::alwaysOn.get()) {
        m_mode = Mode::alwaysOn;
    } else {
        m_mode = SharedPreferences::onDemandEnabled.get() ? Mode::rules : Mode::off;
    }
    m_rules = SharedPreferences::onDemandRules.get();
    // Raised even when the mode turns out to be off, so a decision still waiting on a probe or
    // lookup is dropped when it resumes.
    ++m_generation;
    setActive(m_mode != Mode::off);
    if (m_mode == Mode::off) {
        m_waiting.reset();
        return;
    }
    if (!m_monitor || m_monitor->availability() == NetworkManagerMonitor::Availability::unknown) {
        // The first read of the network decides for this trigger. The trigger waits before the
        // watch starts: a first read can end inside it (no bus, or the bus's answer already
        // in), and would otherwise decide as a change of the network, which lifts the hold on
        // the user's start.
        m_waiting = trigger;
        watchNetwork();
        return;
    }
    // The task is deliberately not awaited: a QCoro task starts at once and keeps running after
    // its Task object is gone.
    [[maybe_unused]] auto task = decide(trigger);
}

void ExtensionOnDemand::stop()
{
    // decide compares generations and does not look at the mode again, so this increment is what
    // silences a decision already under way.
    ++m_generation;
    m_waiting.reset();
    m_mode = Mode::off;
    setActive(false);
}

void ExtensionOnDemand::setActive(bool active)
{
    if (m_active != active) {
        m_active = active;
        Q_EMIT activeChanged();
    }
}

void ExtensionOnDemand::watchNetwork()
{
    // The monitor stays once created, even while the mode is off, so a later update can decide at
    // once from what it already knows.
    if (m_monitor) {
        return;
    }
    m_monitor = new NetworkManagerMonitor(NetworkManagerBus::connection(), this);
    // Connected before start, because the first read can end inside that call and its signal would
    // otherwise be missed.
    connect(m_monitor, &NetworkManagerMonitor::changed, this, &ExtensionOnDemand::networkChanged);
    m_monitor->start();
}

void ExtensionOnDemand::networkChanged()
{
    if (m_monitor->availability() == NetworkManagerMonitor::Availability::unavailable && !m_missingReported) {
        m_missingReported = true;
        kExtensionOnDemandLog.warning(QStringLiteral("NetworkManager does not answer on the %1 bus: on-demand rules cannot see the network")
                         .arg(NetworkManagerBus::name()));
        Q_EMIT networkManagerMissing(NetworkManagerBus::name());
    }
    if (m_mode == Mode::off) {
        return;
    }
    // A trigger held for the first read is used once: after a login update the first report
    // decides as login, and the next one as a network change.
    const OnDemandTrigger trigger = m_waiting.value_or(OnDemandTrigger::network);
    m_waiting.reset();
    ++m_generation;
    [[maybe_unused]] auto task = decide(trigger);
}

QCoro::Task<void> ExtensionOnDemand::decide(OnDemandTrigger trigger)
{
    // The object may be destroyed while the coroutine is suspended, so `self` is checked before
    // any member is used again.
    QPointer<ExtensionOnDemand> self(this);
    const quint64 generation = m_generation;
    std::optional<OnDemandDecision> decision;
    // Always on reaches its verdict without suspending and without reading the network facts.
    if (m_mode == Mode::alwaysOn) {
        decision = OnDemandDecision { trigger, true, std::nullopt, OnDemandRuleAction::connect, OnDemandVerdict::connect, {} };
    } else {
        decision = co_await ruleDecision(trigger, m_rules);
    }
    if (!self || self->m_generation != generation || !decision) {
        co_return;
    }
    Q_EMIT self->decided(*decision);
}

// The rules come by value because update may replace m_rules while this coroutine waits on a
// probe.
QCoro::Task<std::optional<OnDemandDecision>> ExtensionOnDemand::ruleDecision(OnDemandTrigger trigger, QList<OnDemandRule> rules)
{
    QPointer<ExtensionOnDemand> self(this);
    const bool known = m_monitor->availability() == NetworkManagerMonitor::Availability::available;
    const std::optional<NetworkFacts> network = m_monitor->facts();
    // Missing facts mean two things. With NetworkManager available there is nothing to decide on,
    // so no decision is made; without it the rules are still tried, with empty facts.
    if (known && !network) {
        co_return std::nullopt;
    }
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const OnDemandRule& rule = rules[index];
        std::optional<OnDemandFacts> facts = OnDemandRuleMatch::networkConditions(rule, network);
        if (!facts) {
            continue;
        }
        // The probe comes after the cheaper network conditions, so a rule that does not fit the
        // network sends no request. A failed probe moves on to the next rule.
        if (!rule.probeURL.isEmpty()) {
            const bool answered = co_await probeAnswers(QUrl(rule.probeURL));
            if (!self) {
                co_return std::nullopt;
            }
            if (!answered) {
                continue;
            }
            facts->append({ QStringLiteral("probe"), QStringLiteral("200") });
        }
        OnDemandDecision decision { trigger, false, index, rule.action, OnDemandVerdict::none, *facts };
        switch (rule.action) {
        case OnDemandRuleAction::connect:
            decision.verdict = OnDemandVerdict::connect;
            break;
        case OnDemandRuleAction::disconnect:
            decision.verdict = OnDemandVerdict::disconnect;
            break;
        case OnDemandRuleAction::evaluateConnection:
            decision.verdict = co_await connectionVerdict(rule, &decision.facts);
            break;
        // Ignoring is still a match: the verdict stays none and the rules after this one are not
        // tried.
        case OnDemandRuleAction::ignore:
            break;
        }
        co_return decision;
    }
    // No rule matched. The decision is still reported, without rule index or action, so that it
    // can be journalled.
    OnDemandFacts seen;
    seen.append({ QStringLiteral("interface"), network ? NetworkFacts::kindName(network->kind) : QStringLiteral("unknown") });
    co_return OnDemandDecision { trigger, false, std::nullopt, std::nullopt, OnDemandVerdict::none, seen };
}

// `facts` points into the decision in ruleDecision's frame, which stays alive because that
// coroutine is suspended awaiting this one.
QCoro::Task<OnDemandVerdict> ExtensionOnDemand::connectionVerdict(OnDemandRule rule, OnDemandFacts* facts)
{
    QPointer<ExtensionOnDemand> self(this);
    const std::optional<NetworkFacts> network = m_monitor->facts();
    const auto match = OnDemandRuleMatch::connectionRule(rule.connectionRules, network ? network->searchDomains : QStringList());
    if (!match) {
        facts->append({ QStringLiteral("connection_rule"), QStringLiteral("none") });
        co_return OnDemandVerdict::none;
    }
    const EvaluateConnectionRule& connectionRule = rule.connectionRules[match->index];
    // The index counts from 0 and the reported fact from 1, so the first connection rule appears
    // as "1".
    facts->append({ QStringLiteral("connection_rule"), QString::number(match->index + 1) });
    facts->append({ QStringLiteral("dns_domain"), match->searchDomain });
    if (connectionRule.action == EvaluateConnectionRuleAction::neverConnect) {
        facts->append({ QStringLiteral("connection_action"), QStringLiteral("neverConnect") });
        co_return OnDemandVerdict::none;
    }
    facts->append({ QStringLiteral("connection_action"), QStringLiteral("connectIfNeeded") });
    const bool resolved = co_await resolves(match->searchDomain, connectionRule.dnsServers);
    if (!self) {
        co_return OnDemandVerdict::none;
    }
    facts->append({ QStringLiteral("lookup"), resolved ? QStringLiteral("resolved") : QStringLiteral("failed") });
    // A failed lookup settles it without the probe. If the name resolves, a failing probe still
    // gives connect; both succeeding, or no probe URL, gives none.
    if (!resolved) {
        co_return OnDemandVerdict::connect;
    }
    if (!connectionRule.probeURL.isEmpty()) {
        const bool answered = co_await probeAnswers(QUrl(connectionRule.probeURL));
        if (!self) {
            co_return OnDemandVerdict::none;
        }
        facts->append({ QStringLiteral("probe"), answered ? QStringLiteral("200") : QStringLiteral("failed") });
        if (!answered) {
            co_return OnDemandVerdict::connect;
        }
    }
    co_return OnDemandVerdict::none;
}

QCoro::Task<bool> ExtensionOnDemand::probeAnswers(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        co_return false;
    }
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(url);
    // Only the answer of the URL itself counts: a redirect is not a 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An answer from the cache would say nothing about the network as it is now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(std::chrono::milliseconds(kProbeTimeout).count()));
    QNetworkReply* reply = m_network->get(request);
    co_await reply;
    // Both conditions are needed: a 204 or an unfollowed 302 ends without an error but is not a
    // 200.
    const bool answered = reply->error() == QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    reply->deleteLater();
    co_return answered;
}

QCoro::Task<bool> ExtensionOnDemand::resolves(QString name, QStringList servers)
{
    // No servers of its own: the system's resolver.
    QList<QHostAddress> nameservers;
    // Entries that do not parse as an IP address, such as a host name, are dropped. If none
    // remain, the null address added below selects the system's resolver.
    for (const QString& server : servers) {
        if (const QHostAddress address(server.trimmed()); !address.isNull()) {
            nameservers.append(address);
        }
    }
    if (nameservers.isEmpty()) {
        nameservers.append(QHostAddress());
    }
    // Servers are asked one after another and the first A record ends the search. Each may take up
    // to 5 seconds, so three silent ones take about 15 before the answer is false.
    for (const QHostAddress& nameserver : nameservers) {
        QDnsLookup lookup(QDnsLookup::A, name);
        if (!nameserver.isNull()) {
            lookup.setNameserver(nameserver);
        }
        // abort makes the lookup finish with an error, which wakes the wait below. With the lookup
        // as context, the timer does nothing once the lookup is destroyed.
        QTimer::singleShot(kLookupTimeout, &lookup, &QDnsLookup::abort);
        lookup.lookup();
        // Waiting for a finished signal that has already been emitted would never end.
        if (!lookup.isFinished()) {
            co_await qCoro(&lookup, &QDnsLookup::finished);
        }
        if (lookup.error() == QDnsLookup::NoError && !lookup.hostAddressRecords().isEmpty()) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace kelvra
