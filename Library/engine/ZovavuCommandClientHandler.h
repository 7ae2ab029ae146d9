#pragma once
// What a command client of the engine is told. The engine calls these on its own thread,
// never on the caller's; an implementation that touches thread-bound state re-posts.
// Every method has an empty default so a handler overrides only the streams it asked for.

#include "Library/engine/ZovavuConnection.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"

#include <QStringList>

namespace kelvra {

class ZovavuCommandClientHandler {
public:
    virtual ~ZovavuCommandClientHandler() = default;

    virtual void connected() {}
    // The server closed; the client must connect again to hear more.
    virtual void disconnected(const QString& message) { Q_UNUSED(message); }
    virtual void setDefaultLogLevel(int level) { Q_UNUSED(level); }
    virtual void clearLogs() {}
    virtual void writeLogs(const QList<ZovavuLogEntry>& entries) { Q_UNUSED(entries); }
    virtual void writeStatus(const ZovavuStatusMessage& message) { Q_UNUSED(message); }
    virtual void writeGroups(const QList<ZovavuOutboundGroup>& groups) { Q_UNUSED(groups); }
    virtual void initializeClashMode(const QStringList& modes, const QString& currentMode)
    {
        Q_UNUSED(modes);
        Q_UNUSED(currentMode);
    }
    virtual void updateClashMode(const QString& mode) { Q_UNUSED(mode); }
    virtual void writeConnectionEvents(const ZovavuConnectionEvents& events) { Q_UNUSED(events); }
    virtual void writeOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds) { Q_UNUSED(outbounds); }
};

} // namespace kelvra
