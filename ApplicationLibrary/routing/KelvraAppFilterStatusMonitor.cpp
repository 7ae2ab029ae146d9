/*
 * Tracks what the tunnel service reports about its filter and compares it with what the saved
 * rules should produce. Reports enter through runRefresh(), started by a caller or by the poll
 * loop, and are stored only if the epoch and the connection are still those of the request. The
 * getters for the panel derive their answers on demand from the stored report, the draft, the
 * stores and the tunnel. The expected digest is the one derived value that is cached, because
 * computing it means building a whole snapshot.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterStatusMonitor.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraAppFilterWords;

KelvraAppFilterStatusMonitor::KelvraAppFilterStatusMonitor(const KelvraAppFilterEditorEnvironment& environment,
    const KelvraAppFilterDraft& draft, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_draft(draft)
{
    // Dropping the cache costs nothing until the digest is asked for again;
    // expectedSnapshotSHA256() then rebuilds it.
    const auto forget = [this] { m_digest.reset(); };
    connect(&m_environment.store, &KelvraAppFilterStore::policyChanged, this, forget);
    connect(&m_environment.store, &KelvraAppFilterStore::loadErrorChanged, this, forget);
    connect(&m_environment.routing, &KelvraRoutingStore::policyChanged, this, forget);
}

// Cancels the waiting poll, whose coroutine outlives this object and afterwards finds its QPointer
// null.
KelvraAppFilterStatusMonitor::~KelvraAppFilterStatusMonitor() { stopPoll(); }

bool KelvraAppFilterStatusMonitor::isConnected() const
{
    const TunnelControl& tunnel = m_environment.tunnel;
    return tunnel.hasProfile() && (tunnel.status() == TunnelStatus::connected || tunnel.status() == TunnelStatus::reasserting);
}

// Report and checked flag change together under one signal, so a listener does not see a new
// report with an old flag. An answer equal to the last one emits nothing, which keeps a steady
// poll from redrawing the panel.
void KelvraAppFilterStatusMonitor::setStatus(std::optional<KelvraAppFilterStatus> status, bool checked)
{
    if (m_extensionStatus != status || m_statusChecked != checked) {
        m_extensionStatus = std::move(status);
        m_statusChecked = checked;
        Q_EMIT statusChanged();
    }
}

void KelvraAppFilterStatusMonitor::setRefreshingStatus(bool refreshing)
{
    if (m_refreshingStatus != refreshing) {
        m_refreshingStatus = refreshing;
        Q_EMIT refreshingStatusChanged();
    }
}

// The new identifier is in place before any signal goes out, so a refresh started by a listener
// already belongs to the new epoch. The report is cleared after that; statusChanged follows only
// if there was something to clear.
void KelvraAppFilterStatusMonitor::renewEpoch()
{
    m_statusGeneration = QUuid::createUuid();
    Q_EMIT statusGenerationChanged();
    setStatus(std::nullopt, false);
}

// ---- Asking the tunnel service ----

QCoro::Task<void> KelvraAppFilterStatusMonitor::refresh() { return runRefresh(QPointer(this)); }

QCoro::Task<void> KelvraAppFilterStatusMonitor::runRefresh(Self self)
{
    if (!self) {
        co_return;
    }
    if (!self->isConnected()) {
        // The new epoch makes an answer still on its way stale.
        self->renewEpoch();
        co_return;
    }
    // A second caller returns at once and does not wait for the answer under way.
    if (self->m_refreshingStatus) {
        co_return;
    }
    self->setRefreshingStatus(true);
    // Taken before the suspension, to be compared with the values after it. The connection date
    // catches a reconnection that happened wholly during the request, when isConnected() is true
    // both before and after.
    const QUuid generation = self->m_statusGeneration;
    const std::optional<QDateTime> connectedDate = self->m_environment.tunnel.connectedDate();
    QPointer<TunnelControl> tunnel(&self->m_environment.tunnel);
    const std::optional<KelvraAppFilterStatus> answer = co_await tunnel->requestAppFilterStatus();
    if (!self) {
        co_return;
    }
    // Cleared before the answer is judged, so that a dropped answer does not block later requests.
    self->setRefreshingStatus(false);
    const TunnelStatus status = tunnel ? tunnel->status() : TunnelStatus::invalid;
    // An answer from another epoch, or one that crossed a disconnection or a reconnection,
    // describes a tunnel that is gone. An absent answer while reasserting says nothing.
    const bool stale = !tunnel || self->m_statusGeneration != generation || !self->isConnected()
        || tunnel->connectedDate() != connectedDate || (!answer && status != TunnelStatus::connected);
    // An absent answer is accepted too if the tunnel is connected: the report becomes empty while
    // statusChecked turns true, which tells "asked, no report" apart from "not asked yet".
    if (!stale) {
        self->setStatus(answer, true);
    }
}

void KelvraAppFilterStatusMonitor::startPoll()
{
    // Ends an earlier poll first, so that two loops do not run side by side. The new loop needs
    // its own token, as the old one is cancelled for good.
    stopPoll();
    m_poll = CancellationToken();
    runPoll(QPointer(this), *m_poll);
}

void KelvraAppFilterStatusMonitor::stopPoll()
{
    if (m_poll) {
        m_poll->cancel();
        m_poll.reset();
    }
}

QCoro::Task<void> KelvraAppFilterStatusMonitor::runPoll(Self self, CancellationToken token)
{
    // Read once, before the first suspension, while self is certain to be valid; a later change of
    // the interval counts from the next startPoll(). The loop waits before it asks, so the first
    // request comes one interval after the start.
    const std::chrono::milliseconds interval = self->m_environment.pollInterval;
    try {
        for (;;) {
            co_await sleepFor(interval, token);
            // The wait can also end normally just as the poll is stopped or the object destroyed,
            // so both are checked before self is used.
            if (!self || token.isCancelled()) {
                co_return;
            }
            // A program of a saved rule may have been moved or replaced meanwhile.
            self->m_digest.reset();
            co_await runRefresh(self);
            if (!self) {
                co_return;
            }
            // Sent after every round, even if the refresh found the tunnel down or another request
            // under way.
            Q_EMIT self->polled();
        }
    } catch (const CancelledError&) {
    }
}

// ---- What the panel shows ----

KelvraAppFilterApplyState::ExpectedDigest KelvraAppFilterStatusMonitor::expectedSnapshotSHA256() const
{
    const KelvraAppFilterPolicy& saved = m_environment.store.policy();
    const KelvraRoutingPolicy& routing = m_environment.routing.policy();
    const bool unreadable = m_environment.store.loadError().has_value();
    // All three parts of the key must match. If the routing revision goes from "r1" to "r2" while
    // the saved one stays "s1", the digest is computed anew, since the snapshot is built from both
    // policies.
    if (m_digest && m_digest->savedRevision == saved.revision && m_digest->routingRevision == routing.revision
        && m_digest->unreadable == unreadable) {
        return m_digest->value;
    }
    ApplyState::ExpectedDigest digest;
    if (!unreadable) {
        ++m_digestComputations;
        try {
            // Three outcomes stay distinct: a snapshot gives its digest, no snapshot leaves the
            // digest empty without a failure, and an exception sets failed.
            if (const std::optional<QString> snapshot = KelvraAppFilterPreparation::snapshotJSON(saved, routing)) {
                digest.sha256 = KelvraAppFilterSnapshot::sha256(*snapshot);
            }
        } catch (const std::exception&) {
            digest.failed = true;
        }
    }
    // Failures and the unreadable case are cached as well, so a snapshot that cannot be built is
    // not tried again on each keystroke.
    m_digest = DigestCache { saved.revision, routing.revision, unreadable, digest };
    return digest;
}

KelvraAppFilterApplyState KelvraAppFilterStatusMonitor::applyState() const
{
    const bool unsaved = m_draft.hasUnsavedChanges();
    ApplyState::Inputs inputs {
        .unsavedChanges = unsaved,
        .systemExtension = Variant::useSystemExtension,
        .unreadable = m_environment.store.loadError().has_value(),
        .expected = {},
        .connected = isConnected(),
        .report = m_extensionStatus,
        .statusChecked = m_statusChecked,
    };
    // The digest is of no use while an earlier case decides.
    if (!unsaved && inputs.systemExtension && !inputs.unreadable) {
        // With unsaved changes, without the system extension or with an unreadable file, expected
        // stays empty and no snapshot is built.
        inputs.expected = expectedSnapshotSHA256();
    }
    return ApplyState::evaluate(inputs);
}

std::optional<QString> KelvraAppFilterStatusMonitor::countsLine() const
{
    // The stored report can outlast the connection until the next refresh, so the tunnel is
    // checked here as well; old counts are not shown for a tunnel that is down.
    if (!m_extensionStatus || !isConnected() || !m_extensionStatus->loadedRulesMarker) {
        return std::nullopt;
    }
    // The order of the arguments is that of the text's placeholders: 120 checked, 8 matched and 3
    // not attributed are passed as "120", "8", "3".
    return Words::format(Words::counts,
        { QString::number(m_extensionStatus->connectionsChecked), QString::number(m_extensionStatus->matchedRule),
            QString::number(m_extensionStatus->notAttributed) });
}

std::optional<QString> KelvraAppFilterStatusMonitor::helperLine() const
{
    if (!Variant::useSystemExtension) {
        return std::nullopt;
    }
    // There is no default case: the two states without a usable helper leave the switch and share
    // the text below it.
    switch (m_environment.rootHelperStatus()) {
    case HelperServiceManager::Status::enabled:
        return std::nullopt;
    case HelperServiceManager::Status::requiresApproval:
        return Words::localized(Words::helperApproval);
    case HelperServiceManager::Status::notRegistered:
    case HelperServiceManager::Status::notFound:
        break;
    }
    return Words::localized(Words::helperMissing);
}

bool KelvraAppFilterStatusMonitor::offersSetUp() const { return Variant::useSystemExtension && !isConnected(); }

bool KelvraAppFilterStatusMonitor::offersApplyNow() const
{
    // The draft is asked first, so that while the user is editing the state need not be evaluated
    // at all.
    return !m_draft.hasUnsavedChanges() && applyState().kind == ApplyState::Kind::previousRulesActive;
}

} // namespace kelvra
