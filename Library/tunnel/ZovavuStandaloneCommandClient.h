#pragma once
// One-shot commands to the engine running in kelvra-system. Each command returns when the
// engine has handled it, or throws (its error, or TunnelError when the host cannot be
// reached or does not answer in time). Main thread; nothing blocks.

#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/engine/ZovavuSystemProxyStatus.h"
#include "Library/tunnel/ZovavuTestSession.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace kelvra {

class ZovavuStandaloneCommandClient {
public:
    QCoro::Task<void> selectOutbound(QString groupTag, QString outboundTag);
    QCoro::Task<void> setGroupExpand(QString groupTag, bool expand);
    QCoro::Task<void> urlTest(QString groupTag);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> closeConnection(QString connectionID);
    QCoro::Task<void> setClashMode(QString mode);
    QCoro::Task<ZovavuSystemProxyStatus> getSystemProxyStatus();
    QCoro::Task<void> setSystemProxyEnabled(bool enabled);
    QCoro::Task<void> clearLogs();
    QCoro::Task<void> setDefaultLogLevel(int level);
    QCoro::Task<QList<ZovavuDeprecatedNote>> getDeprecatedNotes();
    // Starts the network-quality test inside the host, through the outbound `outboundTag`
    // (empty: the default). Returns once the host runs it; the handler then gets its reports
    // on this thread, and a host that goes away first ends it with an error.
    QCoro::Task<std::shared_ptr<ZovavuNetworkQualityTestSession>> startNetworkQualityTest(QString configURL, QString outboundTag,
        bool serial, qint32 maxRuntimeSeconds, bool http3, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler);
    // Starts the STUN test inside the host, through `outboundTag` as above.
    QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> startSTUNTest(QString server, QString outboundTag,
        std::shared_ptr<ZovavuSTUNTestHandler> handler);
    // The engine writes a memory report now.
    QCoro::Task<void> triggerOOMReport();
#ifdef KELVRA_CRASH_TRIGGERS
    // The host writes a crash report and crashes.
    QCoro::Task<void> triggerGoCrash();
    QCoro::Task<void> triggerNativeCrash();
#endif
};

// A client of the running host; null when no host's socket exists.
std::shared_ptr<ZovavuStandaloneCommandClient> ZovavuNewStandaloneCommandClient();

namespace CommandTarget {
// Like ZovavuNewStandaloneCommandClient, but throws TunnelError(notRunning) for none.
std::shared_ptr<ZovavuStandaloneCommandClient> standaloneClient();
} // namespace CommandTarget

} // namespace kelvra
