#pragma once
// Where the region manager's latency passes stand: before the first pass, measuring a
// batch, idle after a batch, a batch cancelled or superseded, or every pass forgotten by a
// reset. Its text is the form the journal and the screens know ("measuring:<batch>").

#include <QMetaType>
#include <QObject>
#include <QString>

namespace kelvra {

struct KelvraLatencyRefreshState {
    Q_GADGET

public:
    enum class Phase { unstarted, measuring, idle, cancelled, invalidated };
    Q_ENUM(Phase)

    Phase phase = Phase::unstarted;
    // The batch the phase belongs to; empty before the first pass and after a reset.
    QString batchID;

    // "idle:unstarted", "measuring:<batch>", "idle:<batch>", "cancelled:<batch>" or
    // "idle:invalidated".
    QString text() const;

    bool operator==(const KelvraLatencyRefreshState&) const = default;
};

} // namespace kelvra
