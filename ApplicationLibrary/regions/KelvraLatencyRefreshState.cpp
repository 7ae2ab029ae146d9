/*
 * Turns a refresh state into its text by a switch over the phase, adding the batch ID only in the
 * three phases that concern one batch.
 */
#include "ApplicationLibrary/regions/KelvraLatencyRefreshState.h"

namespace kelvra {

QString KelvraLatencyRefreshState::text() const
{
    switch (phase) {
    case Phase::unstarted: return QStringLiteral("idle:unstarted");
    case Phase::measuring: return QStringLiteral("measuring:") + batchID;
    case Phase::idle: return QStringLiteral("idle:") + batchID;
    case Phase::cancelled: return QStringLiteral("cancelled:") + batchID;
    case Phase::invalidated: return QStringLiteral("idle:invalidated");
    }
    return {};
}

} // namespace kelvra
