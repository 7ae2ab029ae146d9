#pragma once
// Where the home's start-up stands: behind the splash, waiting for the session and the
// regions; past its time-out; or complete, with the main column showing.

#include <QObject>

namespace kelvra {

namespace KelvraHomeStartupPhaseType {
Q_NAMESPACE

enum class KelvraHomeStartupPhase {
    // The splash shows while the session is restored and the regions load, are measured and
    // get a profile (or its error).
    waiting,
    // The wait for the regions timed out: the start-up completes as soon as the session is
    // restored.
    timedOut,
    // The start-up was declared complete, by this home or an earlier one of the process: the
    // main column shows, and stays.
    completed,
};
Q_ENUM_NS(KelvraHomeStartupPhase)

} // namespace KelvraHomeStartupPhaseType

using KelvraHomeStartupPhaseType::KelvraHomeStartupPhase;

} // namespace kelvra
