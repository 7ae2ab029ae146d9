#pragma once
// Latency measurement of server profiles in an isolated child process.
//
// The parent side (the region manager's latency pass calls measureProfiles) serialises
// batches, picks the physical interface, creates a private working directory, starts the
// application's own executable with the probe switch, writes the request to it, reports
// every accepted frame at once and returns one result per profile id when the child has
// ended. The child side is the same program started with that one argument: main() calls
// isProbeChildInvocation() before anything else and, when it answers true, runChild().
//
// Results never carry an error: the status tells what happened (KelvraProbeStatus).

#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/probing/KelvraProbeLimits.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra::KelvraEncryptedProfileProbe {

// ---- Program entry ----

// isProbeChildInvocation() is in KelvraProbeProtocol.h: the launch asks it before the rest
// of the program is loaded.
// Runs the probe child on this process's standard streams and ends the process with one
// of the protocol's exit codes; never returns.
[[noreturn]] void runChild();
// The application's start (before Qt): remembers the running executable for later
// children and removes probe directories left behind by earlier runs.
void prepareApplicationProcess();

// ---- Parent side ----

// Measures the profiles. Batches run one at a time in the order of their calls. Returns
// one result per distinct profile id. `onResult` hears of every result once, the moment
// it is recorded: on the probe's own thread for a batch that starts a child (move to the
// main thread before touching its state), on the calling thread for a batch that ends
// earlier (cancelled before its turn, or no physical network). Cancelling `cancellation`
// while the child runs terminates the child; frames received until then stand. Main
// thread; never throws.
QCoro::Task<ProbeResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, ResultCallback onResult = {}, CancellationToken cancellation = {});

// The choice of the physical interface for a batch; none when no usable one exists.
std::optional<QString> findPhysicalInterface();

// ---- Set-up (main thread, before a batch starts) ----

// The executable whose children are started (with Variant::useSystemExtension it is
// started itself; otherwise its sibling "KelvraProfileProbe"). prepareApplicationProcess
// records the running one.
void setOwnExecutable(const QString& path);
QString ownExecutable();

using InterfaceLookup = std::function<std::optional<QString>()>;
// Replaces the physical-interface lookup (tests declare the links of their own network
// namespace physical); an empty function restores the system lookup.
void setInterfaceLookup(InterfaceLookup lookup);

void setParentLimits(const KelvraProbeParentLimits& limits);

// ---- The child's rules, for tests ----

// Every rule the child applies to a decoded request (version, profile count, distinct
// ids, id and link sizes, interface name and existence, working directory).
bool acceptsRequest(const Request& request);

} // namespace kelvra::KelvraEncryptedProfileProbe
