#pragma once
// The region manager's latency passes. A pass measures the servers in the isolated probe
// within a time limit; the results of the newest pass stream into the regions as they
// arrive (with their journal lines) and the whole set is applied at its end. The passes
// keep whether a pass has completed, whether the start-up selection still waits for the
// first one, and their refresh state. What a pass does to the regions is in the functions
// below; the region manager applies them. Main thread.

#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"
#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/regions/KelvraLatencyRefreshState.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "Library/core/CancellationToken.h"
#include "Library/core/KelvraTaskOwnership.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class KelvraDiagnosticsState;
class KelvraLatencyResultQueue;

class KelvraLatencyPasses : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMeasuring READ isMeasuring NOTIFY isMeasuringChanged)
    Q_PROPERTY(kelvra::KelvraLatencyRefreshState refreshState READ refreshState NOTIFY refreshStateChanged)

public:
    // What one pass remembers from its start.
    struct Pass {
        qint64 generation = 0;
        QUuid owner;
        QString batchID;
        QString measurementGeneration;
        bool startup = false;
        std::optional<QString> savedRegionID;
        qint64 manualRevision = 0;
        // Cancelled once a newer pass begins or the passes are reset: nothing of this pass's
        // measurement reaches the regions any more, and the probe measures one batch at a
        // time, so a child still waiting for a silent server would hold up the newer pass.
        CancellationToken superseded;
    };
    using Results = KelvraRegionEnvironment::Results;

    // `environment` gives the probe, its limits and the diagnostics state.
    explicit KelvraLatencyPasses(const KelvraRegionEnvironment& environment, QObject* parent = nullptr);
    // The same from those four alone, for a pass measured without a region manager.
    KelvraLatencyPasses(KelvraRegionEnvironment::MeasureProfiles measureProfiles, std::chrono::milliseconds measurementLimit,
        std::chrono::milliseconds measurementGrace, KelvraDiagnosticsState& diagnostics, QObject* parent = nullptr);

    bool isMeasuring() const { return m_isMeasuring; }
    const KelvraLatencyRefreshState& refreshState() const { return m_refreshState; }
    // A pass has applied its results since the last reset or the start of a newer pass.
    bool passCompleted() const { return m_passCompleted; }
    // No pass has offered the start-up fallback yet.
    bool startupSelectionPending() const { return m_startupSelectionPending; }
    void settleStartupSelection() { m_startupSelectionPending = false; }

    // Starts a pass of region-operation `generation` over `count` servers and makes it the
    // newest: logs "latency_check_start", publishes the measuring state.
    Pass begin(qint64 generation, qsizetype count, std::optional<QString> savedRegionID, qint64 manualRevision);
    // The pass still owns the measurement.
    bool owns(const Pass& pass) const { return m_ownership.isOwner(pass.owner); }
    // The probe's results for `profiles`, in catalog order in batches of at most the probe
    // child's limit, one after the other; the pass stops before the next batch once it is
    // cancelled or no longer owns the measurement, and its running batch is cancelled when
    // a newer pass begins. Each batch is bounded in time: the probe is cancelled after the
    // measurement limit (it may be waiting behind other batches) and abandoned when it has
    // not ended after the grace period (logging "latency_measurement_timeout"), so a pass
    // always ends. `onResult` hears of each result on the main thread as it arrives (a burst
    // in slices, KelvraLatencyResultQueue), every one before the measurement returns.
    QCoro::Task<Results> measure(Pass pass, QList<KelvraServerProfile> profiles, std::function<void(const KelvraProfileLatency&)> onResult,
        CancellationToken cancellation);
    // Whether a streamed result of `pass` may reach the regions: only one of the newest pass
    // of the current region operation does. Logs what it decides and records a probe error
    // in the diagnostics state.
    bool accept(const KelvraProfileLatency& result, const Pass& pass, qint64 currentGeneration);
    // The pass applied its results: logs "latency_check_success".
    void complete(const Pass& pass);
    // Ends the pass's ownership; false when it no longer owned the measurement (nothing is
    // published then).
    bool release(const Pass& pass) { return m_ownership.finish(pass.owner); }
    // Publishes the end of a released pass: cancelled when it was superseded, else idle.
    void end(const Pass& pass, bool superseded);
    // Forgets every pass (a reset): no pass owns the measurement, none completed, the state
    // is "idle:invalidated".
    void invalidate();

    // What a pass does to one region, each true when it changed the region; the region's
    // availability is recomputed with it.
    // A pass begins: the region is checking, its last latency and status kept.
    static bool markChecking(KelvraRegionItem& region);
    // A result of the region's server: its quality, latency and diagnostic status.
    static bool applyResult(KelvraRegionItem& region, const KelvraLatencyResult& result);
    // A superseded pass left the region checking: unavailable, without a latency, with `status`.
    static bool markUnmeasured(KelvraRegionItem& region, const KelvraLatencyStatus& status);
    // `result` is one of `pass`'s own (its batch and measurement generation).
    static bool belongsTo(const KelvraProfileLatency& result, const Pass& pass);

Q_SIGNALS:
    void isMeasuringChanged();
    void refreshStateChanged();

private:
    using Consumer = std::shared_ptr<const std::function<void(const KelvraProfileLatency&)>>;
    QCoro::Task<Results> measureBatch(Pass pass, QList<KelvraServerProfile> profiles, Consumer onResult, CancellationToken cancellation);
    void setMeasuring(bool value);
    void setRefreshState(KelvraLatencyRefreshState value);

    const KelvraRegionEnvironment::MeasureProfiles m_measureProfiles;
    const std::chrono::milliseconds m_measurementLimit;
    const std::chrono::milliseconds m_measurementGrace;
    KelvraDiagnosticsState& m_diagnostics;
    // A child, so that it goes after the passes' own pointers are cleared.
    KelvraLatencyResultQueue* m_results;
    KelvraTaskOwnership m_ownership;
    // The batch of the newest pass; only its results reach the regions.
    QString m_newestBatchID;
    // The newest pass's `superseded`.
    CancellationToken m_newestSuperseded;
    bool m_isMeasuring = false;
    KelvraLatencyRefreshState m_refreshState;
    bool m_passCompleted = false;
    bool m_startupSelectionPending = true;
};

} // namespace kelvra
