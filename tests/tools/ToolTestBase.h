#pragma once
// What the tests of the tool tests (network quality, STUN) share: a recorder of a test's
// reports, a network-quality server of our own, and kelvra-system started with a profile
// selected, for the runs through the host (a stand-in run inside the host is
// tests/support/CountingSession.h).

#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "standins/FixtureServer.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

namespace kelvra::test {

// Collects a test's reports, from its thread.
template <typename Handler>
struct ToolTestRecorder : Handler {
    QMutex mutex;
    QList<typename Handler::ProgressType> progress;
    std::optional<typename Handler::ResultType> result;
    std::optional<std::optional<QString>> error;

    void onProgress(const typename Handler::ProgressType& p) override
    {
        QMutexLocker lock(&mutex);
        progress.append(p);
    }
    void onResult(const typename Handler::ResultType& r) override
    {
        QMutexLocker lock(&mutex);
        result = r;
    }
    void onError(const std::optional<QString>& message) override
    {
        QMutexLocker lock(&mutex);
        error = message;
    }
    bool ended()
    {
        QMutexLocker lock(&mutex);
        return result.has_value() || error.has_value();
    }
};

// A network-quality server on loopback, our own fixture: the configuration, a one-byte small
// download, a 4 MiB large one (after `largeDelay`) and an upload sink.
struct QualityFixture {
    explicit QualityFixture(std::chrono::milliseconds largeDelay = std::chrono::milliseconds(0));
    QString configURL() const { return server.baseUrl().toString() + QStringLiteral("/config"); }

    FixtureServer server;
};

// kelvra-system serving a tunnel of `configuration`, selected as the profile `name`.
class ToolTestHost {
public:
    ToolTestHost() : tunnel(environments) {}
    // Fails the test when the tunnel does not come up.
    void start(const QString& name, const QString& configuration);

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel;
};

// A tunnel with a direct outbound and a proxy one; the engine carries no traffic, so only the
// direct one (and the default) can carry a test.
extern const QString kToolTestHostConfiguration;

} // namespace kelvra::test
