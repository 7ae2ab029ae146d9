/*
 * Wraps the one-shot commands in closures and hands them to runCommand, which the command server
 * and the command client each implement, so one body serves both ends. Commands about groups,
 * modes, connections and notes go through core.service(), which throws when no service runs. The
 * system proxy commands go to core.handler() and the log commands to the core itself, so they work
 * without a service. A name table turns command names into text and back.
 */
#include "Library/engine/ZovavuCommand.h"

#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServerCore.h"

#include <algorithm>
#include <array>

namespace kelvra {

using Core = ZovavuCommandServerCore;

namespace {

// nameOf and named both search this table, so the two directions agree. A new Name needs an entry
// here: without one nameOf gives an empty text and named cannot find it.
constexpr std::array kNames {
    std::pair { ZovavuCommands::Name::selectOutbound, "selectOutbound" },
    std::pair { ZovavuCommands::Name::setGroupExpand, "setGroupExpand" },
    std::pair { ZovavuCommands::Name::urlTest, "urlTest" },
    std::pair { ZovavuCommands::Name::setClashMode, "setClashMode" },
    std::pair { ZovavuCommands::Name::closeConnections, "closeConnections" },
    std::pair { ZovavuCommands::Name::closeConnection, "closeConnection" },
    std::pair { ZovavuCommands::Name::getSystemProxyStatus, "getSystemProxyStatus" },
    std::pair { ZovavuCommands::Name::setSystemProxyEnabled, "setSystemProxyEnabled" },
    std::pair { ZovavuCommands::Name::clearLogs, "clearLogs" },
    std::pair { ZovavuCommands::Name::setDefaultLogLevel, "setDefaultLogLevel" },
    std::pair { ZovavuCommands::Name::getDeprecatedNotes, "getDeprecatedNotes" },
};

} // namespace

QString ZovavuCommands::nameOf(Name name)
{
    const auto found = std::find_if(kNames.begin(), kNames.end(), [name](const auto& entry) { return entry.first == name; });
    return found == kNames.end() ? QString() : QString::fromLatin1(found->second);
}

std::optional<ZovavuCommands::Name> ZovavuCommands::named(QStringView text)
{
    // The match is exact and case-sensitive: "urlTest" is found, "urltest" gives nullopt.
    const auto found = std::find_if(kNames.begin(), kNames.end(), [text](const auto& entry) { return text == QLatin1String(entry.second); });
    return found == kNames.end() ? std::nullopt : std::optional(found->first);
}

void ZovavuCommands::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    // The arguments are captured by reference, which holds because runCommand returns only after
    // the command ran. An implementation that queued it and returned early would leave them
    // dangling.
    runCommand([&](Core& core) { core.service().selectOutbound(groupTag, outboundTag); });
}

void ZovavuCommands::setGroupExpand(const QString& groupTag, bool expand)
{
    runCommand([&](Core& core) { core.service().setGroupExpand(groupTag, expand); });
}

void ZovavuCommands::urlTest(const QString& groupTag)
{
    runCommand([&](Core& core) { core.service().urlTest(groupTag); });
}

void ZovavuCommands::setClashMode(const QString& mode)
{
    runCommand([&](Core& core) { core.service().setClashMode(mode); });
}

void ZovavuCommands::closeConnections()
{
    // Nothing to close: this engine carries no connections.
    runCommand([](Core& core) { (void)core.service(); });
}

void ZovavuCommands::closeConnection(const QString& connectionID)
{
    // Asking for the service first makes a stopped engine answer notRunning; with a service
    // running, any ID gives notFound.
    runCommand([&](Core& core) {
        (void)core.service();
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Connection not found: %1").arg(connectionID));
    });
}

ZovavuSystemProxyStatus ZovavuCommands::getSystemProxyStatus()
{
    ZovavuSystemProxyStatus status;
    // Filled on the engine's thread and read here once runCommand is back; if the handler throws,
    // the return below is not reached.
    runCommand([&](Core& core) { status = core.handler().getSystemProxyStatus(); });
    return status;
}

void ZovavuCommands::setSystemProxyEnabled(bool enabled)
{
    runCommand([&](Core& core) { core.handler().setSystemProxyEnabled(enabled); });
}

void ZovavuCommands::clearLogs()
{
    runCommand([](Core& core) { core.clearLogs(); });
}

void ZovavuCommands::setDefaultLogLevel(int level)
{
    runCommand([&](Core& core) { core.setDefaultLogLevel(level); });
}

QList<ZovavuDeprecatedNote> ZovavuCommands::getDeprecatedNotes()
{
    // This engine reads no deprecated options, so it has no notes to give.
    runCommand([](Core& core) { (void)core.service(); });
    // Reached only with a service running, since core.service() above throws otherwise.
    return {};
}

} // namespace kelvra
