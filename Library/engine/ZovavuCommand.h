#pragma once
// The engine's command channel as both of its ends know it: the streams a command client can
// subscribe to, the client's options, and the one-shot commands.

#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/engine/ZovavuSystemProxyStatus.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class ZovavuCommandServerCore;

enum class ZovavuCommand {
    status,
    groups,
    log,
    clashMode,
    connections,
    outbounds,
};

// Aliases in the engine interface's naming.
constexpr ZovavuCommand ZovavuCommandStatus = ZovavuCommand::status;
constexpr ZovavuCommand ZovavuCommandGroup = ZovavuCommand::groups;
constexpr ZovavuCommand ZovavuCommandLog = ZovavuCommand::log;
constexpr ZovavuCommand ZovavuCommandClashMode = ZovavuCommand::clashMode;
constexpr ZovavuCommand ZovavuCommandConnections = ZovavuCommand::connections;
constexpr ZovavuCommand ZovavuCommandOutbounds = ZovavuCommand::outbounds;

struct ZovavuCommandClientOptions {
    QList<ZovavuCommand> commands;
    std::chrono::milliseconds statusInterval { 1000 };
    // How many of the engine's retained log lines a new subscriber receives first.
    int logMaxLines = 300;
    int connectionStateFilter = 1; // ConnectionStateFilter ordinal
    int connectionSort = 0;        // ConnectionSort ordinal

    void addCommand(ZovavuCommand command)
    {
        if (!commands.contains(command)) {
            commands.append(command);
        }
    }
};

// The one-shot commands, which the command server runs on the engine's thread and a command
// client hands to its server. Each returns when the engine has handled it; it throws
// ZovavuCommandError or the engine's own error.
class ZovavuCommands {
public:
    // The commands by the names a client in another process sends them under.
    enum class Name {
        selectOutbound,
        setGroupExpand,
        urlTest,
        setClashMode,
        closeConnections,
        closeConnection,
        getSystemProxyStatus,
        setSystemProxyEnabled,
        clearLogs,
        setDefaultLogLevel,
        getDeprecatedNotes,
    };
    static QString nameOf(Name name);
    // Empty for a name that is none of the commands'.
    static std::optional<Name> named(QStringView text);

    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    void setGroupExpand(const QString& groupTag, bool expand);
    void urlTest(const QString& groupTag);
    void setClashMode(const QString& mode);
    void closeConnections();
    void closeConnection(const QString& connectionID);
    ZovavuSystemProxyStatus getSystemProxyStatus();
    void setSystemProxyEnabled(bool enabled);
    void clearLogs();
    void setDefaultLogLevel(int level);
    QList<ZovavuDeprecatedNote> getDeprecatedNotes();

protected:
    ~ZovavuCommands() = default;
    // Runs `command` on the engine's thread and returns when it ran, throwing what it threw;
    // throws ZovavuCommandError when no engine is there to run it.
    virtual void runCommand(const std::function<void(ZovavuCommandServerCore&)>& command) = 0;
};

} // namespace kelvra
