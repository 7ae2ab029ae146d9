#pragma once
// The streams a command client can subscribe to, and the client's options.

#include <QList>

#include <chrono>

namespace kelvra {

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

} // namespace kelvra
