#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"

#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "ApplicationLibrary/probing/KelvraProbeParent.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/AsyncMutex.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/Variant.h"
#include "Library/network/PhysicalInterfaces.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <climits>
#include <unistd.h>

namespace kelvra::KelvraEncryptedProfileProbe {
namespace {

struct ParentSettings {
    QString ownExecutable;
    InterfaceLookup interfaceLookup;
    KelvraProbeParentLimits limits;
};

ParentSettings& settings()
{
    static ParentSettings instance;
    return instance;
}

// One batch at a time in arrival order; a caller whose batch is cancelled keeps its place.
AsyncMutex& probeQueue()
{
    static AsyncMutex queue;
    return queue;
}

// A thread of its own: a batch blocks it for the child's whole run.
QThreadPool* probeThread()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("KelvraProfileProbe"));
        return p;
    }();
    return pool;
}

QString childExecutable()
{
    const QString own = settings().ownExecutable;
    if (Variant::useSystemExtension || own.isEmpty()) {
        return own;
    }
    return QFileInfo(own).absolutePath() + QStringLiteral("/KelvraProfileProbe");
}

} // namespace

void prepareApplicationProcess()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0) {
        setOwnExecutable(QFile::decodeName(QByteArray(buffer, length)));
    }
    // Nothing waits for the clean-up (it takes only directories older than any pass), and a
    // temporary folder of thousands of entries made every start wait for its listing.
    BlockingIO::pool()->start([] { KelvraProbeDirectory::removeStale(); });
}

void setOwnExecutable(const QString& path) { settings().ownExecutable = path; }

QString ownExecutable() { return settings().ownExecutable; }

void setInterfaceLookup(InterfaceLookup lookup) { settings().interfaceLookup = std::move(lookup); }

void setParentLimits(const KelvraProbeParentLimits& limits) { settings().limits = limits; }

std::optional<QString> findPhysicalInterface()
{
    if (PhysicalInterfaces::loopbackDemo()) {
        return PhysicalInterfaces::loopbackName;
    }
    return PhysicalInterfaces::choose(PhysicalInterfaces::list());
}

QCoro::Task<ProbeResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, ResultCallback onResult, CancellationToken cancellation)
{
    if (profiles.isEmpty()) {
        co_return ProbeResults();
    }
    AsyncMutex::Guard turn = co_await probeQueue().lock();
    if (cancellation.isCancelled()) {
        co_return unmeasuredResults(profiles, batchID, measurementGeneration, KelvraProbeStatus::unmeasuredCancelled, onResult);
    }
    const InterfaceLookup lookup = settings().interfaceLookup ? settings().interfaceLookup : InterfaceLookup(findPhysicalInterface);
    const KelvraProbeParentLimits limits = settings().limits;
    auto state = std::make_shared<ChildState>(profiles, batchID, measurementGeneration, onResult, limits.killDelay);
    // Runs at once when the batch is already cancelled: then no child starts.
    const quint64 handler = cancellation.onCancel([state] { state->terminateChild(); });
    const QString executable = childExecutable();
    // One job finds the interface and starts the child, so the child's start waits for no
    // turn of the main thread, which may be busy drawing meanwhile.
    std::optional<ProbeResults> results
        = co_await QtConcurrent::run(probeThread(), [state, lookup, executable, limits]() -> std::optional<ProbeResults> {
              const std::optional<QString> name = lookup();
              if (!name) {
                  return std::nullopt;
              }
              return KelvraProbeParent::launchChild(*name, *state, executable, limits);
          });
    cancellation.remove(handler);
    if (!results) {
        co_return unmeasuredResults(profiles, batchID, measurementGeneration, KelvraProbeStatus::unmeasuredPhysicalNetwork, onResult);
    }
    co_return std::move(*results);
}

} // namespace kelvra::KelvraEncryptedProfileProbe
